#!/usr/bin/env bash
# Builds the benchmarks into build-bench/ (or $LIMU_BENCH_BUILD_DIR), optimised, and runs every
# one, headless. Each figure is printed next to a baseline measured in the same run.
# Usage: scripts/bench.sh [core|find|wait|query|batch|start-up|server|lock|window|link ...]
#        (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
build_dir=${LIMU_BENCH_BUILD_DIR:-build-bench}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIMU_BUILD_BENCH=ON \
    -DLIMU_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "$limu_jobs" \
    --target core_bench find_bench wait_cpu window_bench start_up_limu start_up_bare server_load \
    report_lock receive_window link_bench >/dev/null

quiet() { grep -v -e '^QStandardPaths' -e 'propagateSizeHints' -e 'does not support raise' || true; }
steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(core find wait query batch start-up server lock window link)
for step in "${steps[@]}"; do
    echo "== $step"
    case $step in
        core) "$build_dir/bench/core_bench" --benchmark_color=false 2>&1 | quiet ;;
        find) "$build_dir/bench/find_bench" --benchmark_color=false 2>&1 | quiet ;;
        wait) "$build_dir/bench/wait_cpu" 2>&1 | quiet ;;
        query) "$build_dir/bench/window_bench" query 2>&1 | quiet ;;
        batch) "$build_dir/bench/window_bench" batch 2>&1 | quiet ;;
        start-up)
            cmake --build "$build_dir" -j "$limu_jobs" \
                --target start_up_bare_web_engine start_up_bench login_memory >/dev/null
            # The program once more, built without its embedded browser.
            cmake -S . -B "$build_dir-no-browser" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                -DLIMU_BUILD_BENCH=ON -DLIMU_BUILD_TESTS=OFF -DLIMU_WEB_ENGINE=OFF >/dev/null
            cmake --build "$build_dir-no-browser" -j "$limu_jobs" --target start_up_limu >/dev/null
            bench/start_up.sh "$build_dir" 15 "$build_dir-no-browser" 2>&1 | quiet ;;
        server) "$build_dir/bench/server_load" 2>&1 | quiet ;;
        lock) "$build_dir/bench/report_lock" 2>&1 | quiet ;;
        window) "$build_dir/bench/receive_window" 2>&1 | quiet ;;
        link) "$build_dir/bench/link_bench" 2>&1 | quiet ;;
        *) echo "unknown step: $step" >&2; exit 2 ;;
    esac
done
