#!/usr/bin/env bash
# Sets up, builds and runs every test, headless; then, when the Windows toolchain is there
# (../shared/toolchains), builds for Windows (scripts/build-windows.sh) and runs those tests
# under Wine, with the Windows build compared to this one; then a short seeded run of each
# fuzz target. Builds, tests and fuzz targets run $LIMU_JOBS at once (default: the processor
# count).
# Usage: scripts/test.sh [ctest arguments]   (LIMU_SKIP_FUZZ=1 leaves the fuzz step out,
# LIMU_SKIP_WINDOWS=1 the Windows step)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
scripts/deps.sh
scripts/build.sh
build_dir=${LIMU_BUILD_DIR:-build}
log="$build_dir/ctest-summary.log"
(cd "$build_dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$limu_jobs" "$@") |
    tee "$log"
logs=("$log")
if [ "${LIMU_SKIP_WINDOWS:-0}" != 0 ]; then
    echo "Windows tests skipped: LIMU_SKIP_WINDOWS is set"
else
    if [ -d ../shared/toolchains/qt-6.4.2-mingw-w64 ]; then
        windows_dir=${LIMU_WINDOWS_BUILD_DIR:-build-windows}
        scripts/build-windows.sh -DLIMU_LINUX_BUILD_DIR="$(cd "$build_dir" && pwd)"
        windows_log="$windows_dir/ctest-summary.log"
        echo "== the Windows build's tests, under Wine"
        "$windows_dir/wine-run.sh" --server start
        trap '"$windows_dir/wine-run.sh" --server stop' EXIT
        (cd "$windows_dir" &&
            QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$limu_jobs" "$@") |
            tee "$windows_log"
        "$windows_dir/wine-run.sh" --server stop
        trap - EXIT
        logs+=("$windows_log")
    else
        echo "Windows tests skipped: no Windows toolchain in ../shared/toolchains"
    fi
fi
if [ "${LIMU_SKIP_FUZZ:-0}" != 0 ]; then
    echo "fuzz runs skipped: LIMU_SKIP_FUZZ is set"
else
    scripts/fuzz.sh --smoke
    # The unit tests' summaries close the output, as they would without the fuzz step.
    for summary in "${logs[@]}"; do
        grep -E '^[0-9]+% tests passed|^Total Test time' "$summary"
    done
fi
