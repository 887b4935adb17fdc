#!/usr/bin/env bash
# Start-up to the idle main window against a bare Qt window making one request to the same
# loopback server, each started afresh N times (default 15), alternating; offscreen, then under
# an X server (Xvfb, skipped with one line when xvfb-run is absent). Prints the medians and
# their ratios to the bare window of the same run.
# Usage: bench/start_up.sh <build dir> [N] [build dir without the embedded browser]
set -euo pipefail
build_dir=$1
runs=${2:-15}
no_browser_dir=${3:-}
programs=("bare=$build_dir/bench/start_up_bare" "limu=$build_dir/bench/start_up_limu")
if [ -n "$no_browser_dir" ]; then
    programs+=("limu, no browser=$no_browser_dir/bench/start_up_limu")
fi
programs+=("bare with a line of text=$build_dir/bench/start_up_bare,--text"
    "bare + AA_ShareOpenGLContexts=$build_dir/bench/start_up_bare,--share-gl")
if [ -x "$build_dir/bench/start_up_bare_web_engine" ]; then
    programs+=("bare linking Qt WebEngine=$build_dir/bench/start_up_bare_web_engine")
fi
QT_QPA_PLATFORM=offscreen "$build_dir/bench/start_up_bench" "$runs" "${programs[@]}"
if command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$build_dir/bench/start_up_bench" "$runs" "${programs[@]}"
else
    echo "under X: skipped, xvfb-run is absent (Debian's xvfb)"
fi

# Memory of all the program's processes idle, with the login window open on a loaded page, 5 s
# after it closed, once the browser process has ended after its idle spell, and open again
# ("<MB>/<processes>(<MB of the program's own process>)" each; login_memory_hook.cpp).
if [ -x "$build_dir/bench/login_memory" ]; then
    echo "login window, MB/processes(own MB): idle, open, closed 5 s, process ended, open again"
    echo "  offscreen: $(QT_QPA_PLATFORM=offscreen "$build_dir/bench/login_memory" 2>/dev/null)"
    if command -v xvfb-run >/dev/null; then
        echo "  Xvfb: $(QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
            "$build_dir/bench/login_memory" 2>/dev/null)"
    fi
fi
