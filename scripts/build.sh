#!/usr/bin/env bash
# Configures and builds into build/ (or $LIMU_BUILD_DIR), $LIMU_JOBS jobs at once (default: the
# processor count). Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
build_dir=${LIMU_BUILD_DIR:-build}
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIMU_WERROR=$werror -DLIMU_CHECKED_STL=ON "$@" >/dev/null
cmake --build "$build_dir" -j "$limu_jobs"
