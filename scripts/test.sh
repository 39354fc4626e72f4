#!/usr/bin/env bash
# The test command: installs what is missing, then builds and runs the whole
# suite twice, once plainly (and its Python tests once more, against the
# package that pip installs from the tree) and once under AddressSanitizer and
# UndefinedBehaviorSanitizer with leak detection and without the AVX2 clones
# of the row loops; then the programs that exercise the parallel paths and
# the Python module's threads under ThreadSanitizer.
#
# OCELO_JOBS sets the jobs of the builds and of ctest (default: the cores
# this process may run on).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${OCELO_JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "test.sh: OCELO_JOBS must be a whole number of 1 or more, not '$jobs'" >&2
  exit 2
fi

"$root/scripts/install-deps.sh"

run_suite() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

# The interpreter that a build's CMake found (the module's and the tests').
python_of() {
  sed -n 's/^OCELO_PYTHON_EXECUTABLE:INTERNAL=//p' "$1/CMakeCache.txt"
}

echo "== plain build"
# The Python module is asked for, so that a missing pybind11 fails the run
# instead of leaving its tests out.
run_suite "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOCELO_BUILD_BENCH=ON -DOCELO_BUILD_PYTHON=ON
python=$(python_of "$root/build/test")
[ -x "$python" ] || { echo "test.sh: the build found no Python interpreter" >&2; exit 1; }

echo "== demo"
"$root/build/test/apps/ocelo" demo "$root/build/test/demo"

echo "== the Python tests against the package installed by pip into a fresh virtual environment"
# Offline, with the system's NumPy, setuptools and pybind11 seen from the
# environment. The build's own files are those of the python_package test,
# so that this install rebuilds nothing.
venv="$root/build/test/venv"
rm -rf "$venv"
"$python" -m venv --system-site-packages --without-pip "$venv"
OCELO_BUILD_BASE="$root/build/test/python/package_check/setup" CMAKE_BUILD_PARALLEL_LEVEL="$jobs" \
  "$venv/bin/python" -m pip install -q --no-build-isolation --no-index --no-deps --disable-pip-version-check \
  --no-cache-dir "$root"
# Run from outside the sources, so that the tree's python/ocelo cannot be imported instead.
(
  cd "$root/build/test"
  unset PYTHONPATH
  export PYTHONDONTWRITEBYTECODE=1 OCELO_TOOL="$root/build/test/apps/ocelo"
  "$venv/bin/python" -c "import ocelo; assert ocelo.__file__.startswith('$venv/'), ocelo.__file__"
  "$venv/bin/python" -m pytest -q -p no:cacheprovider "$root/python/tests"
)

# This build leaves out the AVX2 clones of the cross-correlation's row loops,
# so that their baseline form is tested too on processors with AVX2. It is
# optimised at -O1, as sanitizer builds usually are (the instrumented code
# at -O0 takes several times as long), with its debug information and frame
# pointers kept for the reports' stacks.
echo "== AddressSanitizer and UndefinedBehaviorSanitizer build, baseline row loops"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
run_suite "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" -DOCELO_SANITIZE=ON \
  -DOCELO_BUILD_BENCH=OFF -DOCELO_ROW_CLONES=OFF -DOCELO_BUILD_PYTHON=ON
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

echo "== ThreadSanitizer build (clang) of the programs with parallel paths and of the Python module"
# Built with clang: GCC's ThreadSanitizer crashes at load time on the row
# loops' target clones. OpenCV and TBB are not instrumented; the library
# states the pool's hand-over of work itself (src/bridge/pool.h).
tsan_dir="$root/build/tsan"
tsan_programs=(parallel_tests freq_tests match_tests features_tests)
CXX=clang++ cmake -S "$root" -B "$tsan_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOCELO_THREAD_SANITIZE=ON \
  -DOCELO_BUILD_BENCH=OFF -DOCELO_BUILD_APPS=OFF -DOCELO_BUILD_PYTHON=ON
cmake --build "$tsan_dir" -j "$jobs" --target "${tsan_programs[@]}" _ocelo
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
# The programs run with OpenCV's default threads (one per core); the
# thread-count tests also set their own counts.
for program in "${tsan_programs[@]}"; do
  echo "-- $program"
  "$tsan_dir/tests/$program" --gtest_brief=1
done

# Python threads calling the instrumented module at once. The interpreter is
# not instrumented, so the runtime is preloaded, ahead of everything the
# module loads. It is GCC's: clang's shared runtime crashes as it is
# preloaded (libstdc++, which it needs, starts before its interceptors are
# set up), and GCC's serves clang's instrumentation alike.
echo "-- the Python module's threads"
tsan_runtime=$(gcc -print-file-name=libtsan.so)
(
  cd "$tsan_dir"
  export PYTHONPATH="$tsan_dir/python" PYTHONDONTWRITEBYTECODE=1
  LD_PRELOAD="$tsan_runtime" "$python" -m pytest -q -p no:cacheprovider "$root/python/tests/test_threads.py"
)
