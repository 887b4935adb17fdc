# What `cmake --install` puts in place, and the Debian package CPack makes of it
# (cpack -G DEB); on Windows the program folder, its installer and .zip (WindowsInstall.cmake).
# Only the program is installed; the maker's tools stay in the build folder.
include(GNUInstallDirs)

if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsInstall.cmake)
    return()
endif()

install(TARGETS limu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(LIMU_WEB_ENGINE)
    install(TARGETS limu-browser RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/app/share/limu.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/app/share/limu.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(LIMU_PACKAGE_CONTACT "栎目 (limu) maintainers" CACHE STRING
    "The maintainer named in the Debian package")
set(CPACK_PACKAGE_NAME limu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${LIMU_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "栎目: the title and category path of a Taobao item")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Given the address of an item page of the Taobao marketplace or its mall, 栎目 shows the\n"
    "item's title and its full category path; it runs batches of up to 200 addresses into a\n"
    "table saved as an Excel workbook or CSV, and reports wrong categories.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The Qt 6 libraries and the rest the program links, as dpkg-shlibdeps (package dpkg-dev)
# finds them: libqt6widgets6, libqt6webenginewidgets6 (limu-browser's, which brings Qt
# WebEngine's process), libxlsxwriter. Its windows need a font with Chinese characters.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei")
include(CPack)
