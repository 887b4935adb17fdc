#!/usr/bin/env bash
# Sets up, builds and runs every test, headless, then a short seeded run of each fuzz target.
# Usage: scripts/test.sh [ctest arguments]   (LIMU_SKIP_FUZZ=1 leaves the fuzz step out)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
build_dir=${LIMU_BUILD_DIR:-build}
log="$build_dir/ctest-summary.log"
(cd "$build_dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" "$@") |
    tee "$log"
if [ -z "${LIMU_SKIP_FUZZ:-}" ]; then
    scripts/fuzz.sh --smoke
    # The unit tests' summary closes the output, as it would without the fuzz step.
    grep -E '^[0-9]+% tests passed|^Total Test time' "$log"
fi
