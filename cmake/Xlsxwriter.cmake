# libxlsxwriter, which writes the results table as an Excel workbook, with the zlib it stands
# on, as the target limu_xlsxwriter: through pkg-config where it has a file for it (Debian, the
# MinGW build of scripts/build-windows.sh, vcpkg with pkgconf), else as a header and a library
# found in the usual places (vcpkg's toolchain file names its own).
add_library(limu_xlsxwriter INTERFACE)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
    # A cross build finds libraries under the cross compiler's root only; LIMU_CROSS_PREFIX
    # names a prefix built for it elsewhere (scripts/build-windows.sh: libxlsxwriter in the
    # build folder). MinGW links both libraries statically, so limu.exe needs no DLL of them.
    list(APPEND CMAKE_FIND_ROOT_PATH ${LIMU_CROSS_PREFIX})
    set(limu_library_suffixes ${CMAKE_FIND_LIBRARY_SUFFIXES})
    if(MINGW)
        set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
    endif()
    pkg_check_modules(XLSXWRITER QUIET IMPORTED_TARGET xlsxwriter)
    set(CMAKE_FIND_LIBRARY_SUFFIXES ${limu_library_suffixes})
endif()
if(XLSXWRITER_FOUND)
    target_link_libraries(limu_xlsxwriter INTERFACE PkgConfig::XLSXWRITER)
else()
    find_path(LIMU_XLSXWRITER_INCLUDE_DIR xlsxwriter.h REQUIRED)
    find_library(LIMU_XLSXWRITER_LIBRARY NAMES xlsxwriter REQUIRED)
    find_package(ZLIB REQUIRED)
    target_include_directories(limu_xlsxwriter INTERFACE ${LIMU_XLSXWRITER_INCLUDE_DIR})
    target_link_libraries(limu_xlsxwriter INTERFACE ${LIMU_XLSXWRITER_LIBRARY} ZLIB::ZLIB)
endif()
