#!/usr/bin/env bash
# Fuzzes each image file reader, and the command's text-matrix reader and
# format sniffing, with libFuzzer for SECONDS (default 60). Builds the
# harnesses with clang in build/fuzz, seeds each run with
# tests/fuzz/corpus/<reader>/ and writes what it finds (new inputs, and any
# crashing input) to a scratch directory, never into the repository.
#
#   scripts/fuzz.sh [SECONDS] [READER...]
#     readers: netpbm bmp tga jpeg mat txt img matrix sniff header
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
readers=("$@")
if [ ${#readers[@]} -eq 0 ]; then
  readers=(netpbm bmp tga jpeg mat txt img matrix sniff header)
fi
build="$root/build/fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOCELO_FUZZ=ON -DOCELO_BUILD_TESTS=ON -DOCELO_BUILD_BENCH=OFF > /dev/null
cmake --build "$build" -j "$(nproc)" --target "${readers[@]/%/_fuzz}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vimbra_fuzz.XXXXXX")
echo "findings go to $scratch"
failed=()
for reader in "${readers[@]}"; do
  mkdir -p "$scratch/$reader/corpus" "$scratch/$reader/artifacts"
  echo "== $reader: $seconds s"
  if ! "$build/tests/fuzz/${reader}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$scratch/$reader/artifacts/" \
      "$scratch/$reader/corpus" "$root/tests/fuzz/corpus/$reader" 2> "$scratch/$reader/log"; then
    failed+=("$reader")
    echo "   $reader failed: see $scratch/$reader/log and $scratch/$reader/artifacts/"
  fi
  grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$scratch/$reader/log" | sed 's/^/   /' || true
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "failing readers: ${failed[*]}"
  exit 1
fi
echo "no reader failed"
