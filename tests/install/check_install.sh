#!/usr/bin/env bash
# Installs the build into a fresh prefix, then builds and runs the consumer
# program against it, once through find_package(ocelo) and once through
# pkg-config.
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
