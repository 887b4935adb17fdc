#!/usr/bin/env bash
# Start-up to the idle main window against a bare Qt window, each started afresh N times
# (default 9); prints the medians and their ratios. Usage: bench/start_up.sh <build dir> [N]
set -euo pipefail
build_dir=$1
runs=${2:-9}
measure() {
    local program=$1 times=() rss=()
    for _ in $(seq "$runs"); do
        read -r ms bytes < <("$program" "$(date +%s%N)")
        times+=("$ms")
        rss+=("$bytes")
    done
    local median=$(( runs / 2 + 1 ))
    echo "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "${median}p")" \
         "$(printf '%s\n' "${rss[@]}" | sort -n | sed -n "${median}p")"
}
read -r limu_ms limu_rss < <(measure "$build_dir/bench/start_up_limu")
read -r bare_ms bare_rss < <(measure "$build_dir/bench/start_up_bare")
awk -v lm="$limu_ms" -v lr="$limu_rss" -v bm="$bare_ms" -v br="$bare_rss" -v n="$runs" 'BEGIN {
    printf "start-up to the idle window (median of %d): limu %.0f ms, %.1f MB RSS; bare Qt window %.0f ms, %.1f MB RSS\n", n, lm, lr / 1048576, bm, br / 1048576
    printf "ratio to the bare window: time %.2fx, RSS %.2fx\n", lm / bm, lr / br
}'
