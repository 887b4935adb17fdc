#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (or $LIMU_ASAN_BUILD_DIR; the compiler is $CXX, GCC unless set) and runs the whole
# suite under them, headless. Any report fails its test: UBSan halts on its first error, ASan on
# any, LeakSanitizer at the exit of every process but for the libraries that
# scripts/lsan-suppressions.txt names.
#   scripts/sanitize.sh [ctest arguments]
#   CXX=clang++-14 LIMU_ASAN_BUILD_DIR=build-asan-clang scripts/sanitize.sh
# $LIMU_JOBS (default: the number of cores) bounds both the build and the tests run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${LIMU_ASAN_BUILD_DIR:-build-asan}
jobs=${LIMU_JOBS:-$(nproc)}
flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Instrumented code runs several times slower: the tests' time limits are five times as long, so
# that a loaded machine still passes.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DLIMU_TEST_TIMEOUT_SCALE=5 \
    "${launcher[@]}" >/dev/null
cmake --build "$build_dir" -j "$jobs"

suppressions=$(pwd)/scripts/lsan-suppressions.txt
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$suppressions
# Allocation stacks three frames deep: a suppression then matches only a block that the named
# library allocates itself (or through one call into Qt), never one that this program allocates
# in a slot that the library's frames further down call. To see more of a report's stacks, run
# its test again with malloc_context_size=30.
checks=detect_leaks=1:check_initialization_order=1:malloc_context_size=3
cd "$build_dir"
status=0
echo "== the tests without the embedded browser"
ASAN_OPTIONS=$checks ctest --output-on-failure -j "$jobs" -LE web_engine "$@" || status=1
# Chromium inside Qt WebEngine deletes some of its own objects through a pointer to a base
# of another size when a page goes away; ASan would stop every browser test there.
echo "== the tests of the embedded browser"
ASAN_OPTIONS=$checks:new_delete_type_mismatch=0 ctest --output-on-failure -j "$jobs" \
    -L web_engine "$@" || status=1
exit $status
