#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) into
# build-fuzz/ (or $LIMU_FUZZ_BUILD_DIR) and runs each one, $LIMU_JOBS targets at once (default:
# the processor count; each target takes one).
#   scripts/fuzz.sh [seconds per target, default 300]
#   scripts/fuzz.sh --smoke      a fixed number of runs per target, seeded: the test step
# New inputs go to build-fuzz/corpus/<target>/ (seeded from fuzz/corpus/<target>/), crashes to
# build-fuzz/artifacts/; a crash makes the script fail and prints its file.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
build_dir=${LIMU_FUZZ_BUILD_DIR:-build-fuzz}
targets=(rule_table table_text table_lookup marker_cuts class_values decoders address_list)

smoke=0
seconds=300
case "${1:-}" in
    --smoke) smoke=1 ;;
    "") ;;
    *[!0-9]* | 0*) echo "usage: scripts/fuzz.sh [seconds per target] | --smoke" >&2; exit 2 ;;
    *) seconds=$1 ;;
esac

compiler=$(command -v clang++-14 || command -v clang++ || true)
[ -n "$compiler" ] || { echo "fuzz: clang++ not found (scripts/deps.sh installs it)" >&2; exit 1; }
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$compiler" -DLIMU_BUILD_FUZZ=ON -DLIMU_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "$limu_jobs" --target fuzz_all >/dev/null

mkdir -p "$build_dir/artifacts"
run_one() {
    local target=$1 log="$build_dir/fuzz_$1.log"
    local corpus="$build_dir/corpus/$target"
    mkdir -p "$corpus"
    local limits=(-max_len=4096 -timeout=10 -rss_limit_mb=2048
                  -artifact_prefix="$build_dir/artifacts/$target-")
    if [ $smoke -eq 1 ]; then
        limits+=(-runs=50000 -seed=1)
    else
        limits+=(-max_total_time="$seconds")
    fi
    if "$build_dir/fuzz/fuzz_$target" "${limits[@]}" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1
    then
        echo "fuzz_$target: $(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -n 1)"
    else
        echo "fuzz_$target FAILED, see $log:"
        grep -E 'ERROR|SUMMARY|property failed|Test unit written' "$log" | head -n 5
        return 1
    fi
}

# Each target's line goes to a file of its own and all are printed in the targets' order, so
# the output reads the same however many run at once.
pids=()
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$limu_jobs" ]; do wait -n || true; done
    run_one "$target" >"$build_dir/fuzz_$target.result" &
    pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
for target in "${targets[@]}"; do cat "$build_dir/fuzz_$target.result"; done
exit $failed
