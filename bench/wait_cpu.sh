#!/usr/bin/env bash
# Builds and runs the wait benchmark: the CPU a ten-second page wait costs.
# Usage: bench/wait_cpu.sh [build dir, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
build_dir=${1:-build-bench}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIMU_BUILD_BENCH=ON \
    -DLIMU_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "$limu_jobs" --target wait_cpu
"$build_dir/bench/wait_cpu"
