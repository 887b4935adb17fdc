# The Windows program folder that `cmake --install` makes, and the installer and portable .zip
# CPack makes of it (cpack, or the `package` target: an NSIS installer, cmake/NSIS.template.in,
# and a .zip). The folder: limu.exe in bin\ with everything it needs beside it, the readme and
# the licence beside bin\.
#   - Built with MSVC (Qt from Qt's installer, which has windeployqt): the install step runs
#     windeployqt --release --no-translations --compiler-runtime on the installed limu.exe and
#     limu-browser.exe (the embedded browser's process, in a build with it), which adds the Qt libraries and plugins, Qt WebEngine's process and resources and Visual
#     Studio's runtime installer (the installer runs it); vcpkg adds its DLLs
#     (X_VCPKG_APPLOCAL_DEPS_INSTALL).
#   - Built with MinGW-w64 (scripts/build-windows.sh; its Qt has no windeployqt): the DLLs
#     limu.exe and its Qt plugins load (Qt's and the compiler's runtime, found with objdump) and
#     the plugins a Windows desktop needs: the windows platform, the Windows style, TLS over
#     Schannel.
install(TARGETS limu RUNTIME DESTINATION bin)
if(LIMU_WEB_ENGINE) # the browser's process beside the program, where it looks for it
    install(TARGETS limu-browser RUNTIME DESTINATION bin)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

find_program(LIMU_WINDEPLOYQT windeployqt PATHS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}
             NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(MSVC AND NOT LIMU_WINDEPLOYQT)
    message(FATAL_ERROR "windeployqt is not in ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}: the "
            "program folder cannot be completed")
endif()
if(LIMU_WINDEPLOYQT)
    # limu.exe links no Qt WebEngine: what that needs comes with limu-browser.exe's deployment.
    set(limu_deployed limu.exe)
    if(LIMU_WEB_ENGINE)
        list(APPEND limu_deployed limu-browser.exe)
    endif()
    foreach(executable IN LISTS limu_deployed)
        install(CODE "
            execute_process(COMMAND \"${LIMU_WINDEPLOYQT}\" --release --no-translations
                                    --compiler-runtime
                                    \"\${CMAKE_INSTALL_PREFIX}/bin/${executable}\"
                            COMMAND_ERROR_IS_FATAL ANY)")
    endforeach()
else()
    set(limu_qt_plugins platforms/qwindows.dll styles/qwindowsvistastyle.dll
                        tls/qschannelbackend.dll)
    set(limu_plugin_files)
    foreach(plugin IN LISTS limu_qt_plugins)
        set(file ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/${plugin})
        if(NOT EXISTS ${file})
            message(FATAL_ERROR "The Qt plugin ${file} is missing: limu.exe would not run")
        endif()
        get_filename_component(folder ${plugin} DIRECTORY)
        install(FILES ${file} DESTINATION bin/${folder})
        list(APPEND limu_plugin_files ${file})
    endforeach()
    # The DLLs limu.exe may load: Qt's, and the compiler's runtime (cmake/Windows.cmake finds
    # the same for Wine). Windows matches DLL names in any case and objdump's search asks for
    # them in small letters: a folder of this build names each DLL so, pointing at the file.
    set(limu_dll_folders ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS})
    foreach(dll libstdc++-6.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                        OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(folder ${found} DIRECTORY)
        list(APPEND limu_dll_folders ${folder})
    endforeach()
    set(limu_dll_names ${CMAKE_BINARY_DIR}/windows-dlls)
    file(REMOVE_RECURSE ${limu_dll_names})
    file(MAKE_DIRECTORY ${limu_dll_names})
    foreach(folder IN LISTS limu_dll_folders)
        file(GLOB dlls ${folder}/*.dll)
        foreach(dll IN LISTS dlls)
            get_filename_component(name ${dll} NAME)
            string(TOLOWER ${name} name)
            if(NOT EXISTS ${limu_dll_names}/${name})
                file(CREATE_LINK ${dll} ${limu_dll_names}/${name} SYMBOLIC)
            endif()
        endforeach()
    endforeach()
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(limu_build_time $ENV{SOURCE_DATE_EPOCH})
    else()
        string(TIMESTAMP limu_build_time "%s" UTC)
    endif()
    find_program(LIMU_OBJDUMP NAMES ${CMAKE_CXX_COMPILER_TARGET}-objdump x86_64-w64-mingw32-objdump
                 objdump)
    install(CODE "
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${LIMU_OBJDUMP}\")
        set(limu_plugins \"${limu_plugin_files}\")
        file(GET_RUNTIME_DEPENDENCIES
             EXECUTABLES \"$<TARGET_FILE:limu>\"
             MODULES \${limu_plugins}
             DIRECTORIES \"${limu_dll_names}\"
             RESOLVED_DEPENDENCIES_VAR limu_dlls
             UNRESOLVED_DEPENDENCIES_VAR limu_system_dlls
             PRE_EXCLUDE_REGEXES [[^api-ms-]] [[^ext-ms-]])
        # Not found in these folders: Windows's own (kernel32.dll, msvcrt.dll...). The
        # installer's test runs the installed program without any other folder.
        foreach(dll IN LISTS limu_dlls)
            file(REAL_PATH \${dll} file)
            file(INSTALL \${file} DESTINATION \"\${CMAKE_INSTALL_PREFIX}/bin\")
        endforeach()
        # Without their symbol tables and debugging sections (half the size), the time in their
        # headers that of this build's configuration, so that the installer and the .zip hold
        # the same files.
        file(GLOB_RECURSE binaries \"\${CMAKE_INSTALL_PREFIX}/bin/*.dll\"
                                   \"\${CMAKE_INSTALL_PREFIX}/bin/*.exe\")
        foreach(binary IN LISTS binaries)
            execute_process(COMMAND \${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${limu_build_time}
                                    \"${CMAKE_STRIP}\" --strip-unneeded \"\${binary}\"
                            COMMAND_ERROR_IS_FATAL ANY)
        endforeach()")
endif()

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME limu)
set(CPACK_PACKAGE_VENDOR "栎目")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME limu-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "栎目")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY limu)
set(CPACK_NSIS_PACKAGE_NAME "栎目查询淘宝商品类目")
set(CPACK_NSIS_DISPLAY_NAME "栎目")
set(CPACK_NSIS_UNINSTALL_NAME uninstall)
set(CPACK_LIMU_FILE_VERSION ${LIMU_WINDOWS_FILE_VERSION})
set(CPACK_LIMU_COPYRIGHT ${LIMU_COPYRIGHT})
# The installer's icon, in the form of this host's makensis.
set(limu_icon ${PROJECT_SOURCE_DIR}/app/share/limu.ico)
cmake_path(NATIVE_PATH limu_icon CPACK_LIMU_ICON)
# The zip opens to one folder, limu-<version>-win64, holding the same as the installed folder.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
# cmake/NSIS.template.in takes the place of CPack's own.
list(PREPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake)
include(CPack)
