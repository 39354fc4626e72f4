#!/usr/bin/env bash
# Installs the build into a fresh prefix, then builds and runs the consumer
# program against it, once through find_package(ocelo) and once through
# pkg-config; runs the installed ocelo command, and builds examples/ against
# the prefix and runs them on files that the command writes.
set -euo pipefail

build_dir=$1
work=$2
cmake_cmd=${3:-cmake}
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
prefix="$work/prefix"
"$cmake_cmd" --install "$build_dir" --prefix "$prefix" > "$work.install.log" 2>&1 || { cat "$work.install.log"; exit 1; }

echo "-- find_package(ocelo)"
"$cmake_cmd" -S "$here/consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release > /dev/null
"$cmake_cmd" --build "$work/cmake" > /dev/null
LD_LIBRARY_PATH="$(dirname "$(find "$prefix" -name 'libocelo.so' | head -n 1)")" "$work/cmake/consumer"

echo "-- pkg-config ocelo"
pc_dir=$(dirname "$(find "$prefix" -name ocelo.pc | head -n 1)")
export PKG_CONFIG_PATH="$pc_dir"
libdir=$(pkg-config --variable=libdir ocelo)
# shellcheck disable=SC2046
c++ -std=c++17 "$here/consumer/main.cpp" -o "$work/consumer_pc" $(pkg-config --cflags --libs ocelo) -Wl,-rpath,"$libdir"
"$work/consumer_pc"

echo "-- the installed ocelo command"
# Run without LD_LIBRARY_PATH: its RPATH must find the installed libraries.
tool="$prefix/bin/ocelo"
"$tool" --help > /dev/null
# A 30 x 40 plain PGM of pseudo-random values and an 11 x 13 piece of it cut
# at (8, 20): the best position is the pixel under the piece's centre, (13, 26).
awk -v image="$work/image.pgm" -v templ="$work/templ.pgm" '
  function write(name, top, left, rows, cols,    i, j, line) {
    printf "P2\n%d %d\n255\n", cols, rows > name
    for (i = top; i < top + rows; i++) {
      line = ""
      for (j = left; j < left + cols; j++) line = line v[i, j] " "
      print line > name
    }
  }
  BEGIN {
    seed = 12345  # Park and Miller: exact in awk'"'"'s doubles
    for (i = 0; i < 30; i++) for (j = 0; j < 40; j++) { seed = (seed * 16807) % 2147483647; v[i, j] = seed % 256 }
    write(image, 0, 0, 30, 40)
    write(templ, 8, 20, 11, 13)
  }'
"$tool" convert "$work/image.pgm" "$work/image.png"
"$tool" convert "$work/templ.pgm" "$work/templ.png"
[ "$("$tool" ncc "$work/image.png" "$work/templ.png" --top 1 | cut -d' ' -f1,2)" = "13 26" ] \
  || { echo "ocelo ncc did not find the piece at 13 26"; exit 1; }

echo "-- examples/ through find_package(ocelo)"
"$cmake_cmd" -S "$here/../../examples" -B "$work/examples" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release > /dev/null
"$cmake_cmd" --build "$work/examples" > /dev/null
# As for the consumer: the installed libocelo finds libvimbra through the
# loader's path.
export LD_LIBRARY_PATH="$(dirname "$(find "$prefix" -name 'libocelo.so' | head -n 1)")"
found=$("$work/examples/find_template" "$work/image.png" "$work/templ.png")
echo "find_template: $found"
[ "$(echo "$found" | cut -d' ' -f1,2)" = "13 26" ] || { echo "find_template did not find the piece at 13 26"; exit 1; }

# camera_edges on a short MJPEG video, written by a tiny OpenCV program.
cat > "$work/write_video.cpp" <<'CPP'
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
int main(int, char** argv) {
    cv::VideoWriter writer(argv[1], cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10,
                           cv::Size(64, 48));
    for (int k = 0; k < 8; ++k) {
        cv::Mat frame(48, 64, CV_8UC3, cv::Scalar(40, 40, 40));
        cv::rectangle(frame, cv::Rect(4 + 5 * k, 12, 16, 16), cv::Scalar(220, 220, 220), cv::FILLED);
        writer.write(frame);
    }
    return writer.isOpened() ? 0 : 1;
}
CPP
# shellcheck disable=SC2046
c++ -std=c++17 "$work/write_video.cpp" -o "$work/write_video" $(pkg-config --cflags --libs opencv4)
"$work/write_video" "$work/clip.avi"

# follow_template on a video of a textured square moving over a textured
# ground, written by a tiny OpenCV program: the piece cut from the first
# frame is found, frame after frame, where the square went.
cat > "$work/write_track.cpp" <<'CPP'
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
int main(int, char** argv) {
    cv::VideoWriter writer(argv[1], cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10,
                           cv::Size(160, 120));
    cv::Mat ground(120, 160, CV_8UC3), square(24, 24, CV_8UC3);
    cv::RNG rng(5);
    rng.fill(ground, cv::RNG::UNIFORM, 0, 120);
    rng.fill(square, cv::RNG::UNIFORM, 100, 256);
    cv::GaussianBlur(ground, ground, cv::Size(5, 5), 1.5);
    cv::GaussianBlur(square, square, cv::Size(3, 3), 1.0);
    for (int k = 0; k < 12; ++k) {
        cv::Mat frame = ground.clone();
        square.copyTo(frame(cv::Rect(10 + 8 * k, 20 + 5 * k, 24, 24)));
        writer.write(frame);
    }
    return writer.isOpened() ? 0 : 1;
}
CPP
# shellcheck disable=SC2046
c++ -std=c++17 "$work/write_track.cpp" -o "$work/write_track" $(pkg-config --cflags --libs opencv4)
"$work/write_track" "$work/track.avi"
track=$("$work/examples/follow_template" "$work/track.avi" 20 10 24 24)
echo "$track" | tail -n 1
[ "$(echo "$track" | wc -l)" = 13 ] || { echo "follow_template did not read 12 frames: $track"; exit 1; }
echo "$track" | head -n 12 | awk '{
  if ($2 != 20 + 5 * ($1 - 1) || $3 != 10 + 8 * ($1 - 1) || $4 < 0.9) { print "follow_template lost the square: " $0; bad = 1 }
} END { exit bad }'
echo "$track" | tail -n 1 | grep -Eq '^12 frames, [0-9.]+ frames/s$' || { echo "follow_template printed no rate"; exit 1; }
if command -v xvfb-run > /dev/null; then
  run_display() { xvfb-run -a -n 160 "$@"; }
  [ "$(run_display "$work/examples/camera_edges" "$work/clip.avi" --frames 5 2> /dev/null)" = "5 frames" ] \
    || { echo "camera_edges did not stop after 5 frames"; exit 1; }
  [ "$(run_display "$work/examples/camera_edges" "$work/clip.avi" 2> /dev/null)" = "8 frames" ] \
    || { echo "camera_edges did not stop at the end of the video"; exit 1; }
  echo "camera_edges: 5 frames, then the whole 8-frame video"
else
  echo "camera_edges: built; not run (no xvfb-run for its windows)"
fi
