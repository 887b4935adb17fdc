# What a Windows build does differently from the Linux one; included when building for Windows.

# Cross-built on Linux (scripts/build-windows.sh), the tests run under Wine: CTest starts each
# one through a script that finds Qt's DLLs, the compiler's runtime and Qt's plugins where they
# are, in a Wine prefix of this build folder.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(LIMU_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
    find_program(LIMU_WINE NAMES wine64 wine)
    find_program(LIMU_WINESERVER NAMES wineserver PATHS /usr/lib/wine)
    if(LIMU_WINE AND LIMU_WINESERVER)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                        OUTPUT_VARIABLE limu_runtime_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
                        OUTPUT_VARIABLE limu_thread_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
        file(REAL_PATH "${limu_runtime_dll}/.." limu_runtime_dir)
        file(REAL_PATH "${limu_thread_dll}/.." limu_thread_dir)
        set(LIMU_WINE_PATH
            "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS};${limu_runtime_dir};${limu_thread_dir}")
        set(LIMU_QT_PLUGIN_PATH "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}")
        set(LIMU_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine")
        configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
                       @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh --qtest)
        # Loopback traffic and process starts are several times slower under Wine.
        set(LIMU_TEST_TIMEOUT_SCALE 10)
    else()
        message(STATUS "Wine not found: the Windows tests can be built but not run here")
    endif()
endif()

# What limu.exe's version information (app/limu.rc.in) and the installer say: the version of
# project() as Windows numbers it (major.minor.patch.build), and the licence's copyright line.
foreach(part MAJOR MINOR PATCH TWEAK)
    if(PROJECT_VERSION_${part} STREQUAL "")
        set(limu_version_${part} 0)
    else()
        set(limu_version_${part} ${PROJECT_VERSION_${part}})
    endif()
endforeach()
set(LIMU_WINDOWS_FILE_VERSION
    "${limu_version_MAJOR}.${limu_version_MINOR}.${limu_version_PATCH}.${limu_version_TWEAK}")
string(REPLACE "." "," LIMU_WINDOWS_FILE_VERSION_COMMAS ${LIMU_WINDOWS_FILE_VERSION})
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE LIMU_COPYRIGHT REGEX "^Copyright" LIMIT_COUNT 1
     ENCODING UTF-8)
