#!/usr/bin/env bash
# Cross-builds for Windows everything that needs neither Qt WebEngine nor Qt SQL's drivers:
# limu_core, limu-tables, the program without its embedded browser (limu.exe, LIMU_WEB_ENGINE
# off) and every test that links only those, with MinGW-w64 and the Windows Qt in
# ../shared/toolchains/qt-6.4.2-mingw-w64 (or $LIMU_WINDOWS_QT), into build-windows/ (or
# $LIMU_WINDOWS_BUILD_DIR). Installs the cross compilers, MinGW's zlib and Wine when missing,
# builds libxlsxwriter for MinGW from Debian's source package into the build folder (where
# pkg-config finds it; when apt cannot fetch that source, it adds deb-src entries for the
# mirrors of the machine's own apt sources, from scripts/apt_deb_src.py), and prepares the
# build's Wine prefix, in which CTest there runs the tests. Extra arguments go to cmake.
# LIMU_WINDOWS_PROGRAM=0 leaves the program (and with it libxlsxwriter) out.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
qt=${LIMU_WINDOWS_QT:-../shared/toolchains/qt-6.4.2-mingw-w64}
if [ ! -x "$qt/bin/qt-cmake" ]; then
    echo "build-windows: no Windows Qt at $qt (see ../shared/toolchains/README.md)" >&2
    exit 1
fi
scripts/deps.sh windows
build_dir=${LIMU_WINDOWS_BUILD_DIR:-build-windows}
mkdir -p "$build_dir"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# The one file this script writes outside the tree (when libxlsxwriter's source is not at hand).
deb_src_file=/etc/apt/sources.list.d/limu-deb-src.sources

# A static libxlsxwriter (with its own minizip, on the zlib of libz-mingw-w64-dev) in prefix.
build_xlsxwriter() {
    local prefix=$1 work
    [ -f "$prefix/lib/libxlsxwriter.a" ] && return
    if [ -z "$(apt-cache showsrc libxlsxwriter 2>/dev/null)" ]; then
        # The source packages of the mirrors this machine already uses, whichever they are.
        # (Every entry that has its deb-src already: apt's lists may only be older.)
        local entries
        entries=$(python3 scripts/apt_deb_src.py)
        if [ -n "$entries" ]; then
            echo "Adding deb-src entries for the machine's apt sources to $deb_src_file"
            printf '%s\n' "$entries" | $sudo tee "$deb_src_file" >/dev/null
        fi
        $sudo apt-get update -qq
    fi
    work=$(mktemp -d)
    if ! (cd "$work" && apt-get source --download-only -qq libxlsxwriter); then
        echo "build-windows: apt-get source libxlsxwriter failed (see above)" >&2
        exit 1
    fi
    tar xzf "$work"/libxlsxwriter_*.orig.tar.gz -C "$work"
    cmake -S "$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libxlsxwriter*')" \
        -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$(realpath "$qt")/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" \
        >/dev/null
    cmake --build "$work/build" -j "$limu_jobs" >/dev/null
    cmake --install "$work/build" >/dev/null
    rm -rf "$work"
}
program=(-DLIMU_BUILD_PROGRAM=OFF)
if [ "${LIMU_WINDOWS_PROGRAM:-1}" != 0 ]; then
    xlsxwriter="$(realpath "$build_dir")/xlsxwriter"
    build_xlsxwriter "$xlsxwriter"
    export PKG_CONFIG_LIBDIR="$xlsxwriter/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig"
    program=(-DLIMU_BUILD_PROGRAM=ON -DLIMU_CROSS_PREFIX="$xlsxwriter")
fi

werror=OFF
[ -n "${CI:-}" ] && werror=ON
"$qt/bin/qt-cmake" -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "${program[@]}" -DLIMU_WEB_ENGINE=OFF -DLIMU_BUILD_DATASERVER=OFF \
    -DLIMU_WERROR=$werror "$@" >/dev/null
cmake --build "$build_dir" -j "$limu_jobs"
# A fresh prefix takes several seconds to make; made once here, not by the first tests at once.
if [ ! -f "$build_dir/wine/system.reg" ]; then
    "$build_dir/wine-run.sh" wineboot --init >/dev/null 2>&1
fi
# The installer and the portable .zip of the program (cmake/WindowsInstall.cmake), into
# package/ of the build folder.
if [ "${LIMU_WINDOWS_PROGRAM:-1}" != 0 ]; then
    cpack --config "$build_dir/CPackConfig.cmake" -B "$build_dir/package" >"$build_dir/cpack.log" ||
        { cat "$build_dir/cpack.log" >&2; exit 1; }
    ls "$build_dir"/package/limu-*-win64.{exe,zip}
fi
