#!/usr/bin/env bash
# Sets up, builds and starts the program. By default it starts the demo: the program built
# against a data server on this machine that serves sample data (tools/demo/run-demo.sh).
# With --no-demo it builds into build/ and starts the program as configured.
set -euo pipefail
cd "$(dirname "$0")/.."
demo=1
case "${1:-}" in
    "") ;;
    --no-demo) demo=0 ;;
    *) echo "usage: scripts/run.sh [--no-demo]" >&2; exit 2 ;;
esac
scripts/deps.sh
if [ $demo = 1 ]; then
    exec tools/demo/run-demo.sh
fi
scripts/build.sh
exec "${LIMU_BUILD_DIR:-build}/app/limu"
