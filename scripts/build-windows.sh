#!/usr/bin/env bash
# Cross-builds for Windows what needs neither Qt WebEngine nor Qt HttpServer: limu_core,
# limu-tables and every test that links only them, with MinGW-w64 and the Windows Qt in
# ../shared/toolchains/qt-6.4.2-mingw-w64 (or $LIMU_WINDOWS_QT), into build-windows/ (or
# $LIMU_WINDOWS_BUILD_DIR). Installs the cross compilers and Wine when missing, and prepares the
# build's Wine prefix, in which CTest there runs the tests. Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
qt=${LIMU_WINDOWS_QT:-../shared/toolchains/qt-6.4.2-mingw-w64}
if [ ! -x "$qt/bin/qt-cmake" ]; then
    echo "build-windows: no Windows Qt at $qt (see ../shared/toolchains/README.md)" >&2
    exit 1
fi
scripts/deps.sh windows
build_dir=${LIMU_WINDOWS_BUILD_DIR:-build-windows}
werror=OFF
[ -n "${CI:-}" ] && werror=ON
"$qt/bin/qt-cmake" -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLIMU_BUILD_PROGRAM=OFF -DLIMU_BUILD_DATASERVER=OFF -DLIMU_WERROR=$werror "$@" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
# A fresh prefix takes several seconds to make; made once here, not by the first tests at once.
if [ ! -f "$build_dir/wine/system.reg" ]; then
    "$build_dir/wine-run.sh" wineboot --init >/dev/null 2>&1
fi
