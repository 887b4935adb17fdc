# Values fixed when the program is built. Every one is a cache variable, so the program can be
# built against any data server without editing code: cmake -DLIMU_FIRST_SERVER_BASE=... .
set(LIMU_FIRST_SERVER_BASE "http://127.0.0.1:8931/" CACHE STRING "First data-server base address")
set(LIMU_SECOND_SERVER_BASE "http://localhost:8931/" CACHE STRING "Second data-server base address")
set(LIMU_DOWNLOAD_PAGE_URL "http://localhost:8931/tblm.asp" CACHE STRING "Download page")
set(LIMU_COMPANION_SOFTWARE_PAGE "http://127.0.0.1:8931/derezura.html" CACHE STRING
    "Companion software page")
set(LIMU_REPORT_BASE "http://127.0.0.1:8931/" CACHE STRING "Root of the report site")
set(LIMU_ITEM_PAGE_BASE "https://item.taobao.com/" CACHE STRING "Scheme and host of item pages")
set(LIMU_MARKET_DOMAIN "taobao.com" CACHE STRING "The marketplace's domain")
set(LIMU_MALL_DOMAIN "tmall.com" CACHE STRING "The mall's domain")
set(LIMU_DETAIL_SKIP_HOST "detailskip.taobao.com" CACHE STRING "Host never treated as blocked")
set(LIMU_SECURITY_CHECK_HOST "sec.taobao.com" CACHE STRING "Host of the security check")
set(LIMU_LOGIN_PAGE_ADDRESS "https://login.taobao.com/member/login.jhtml" CACHE STRING
    "The marketplace's login page")
set(LIMU_MARKET_HOME_PAGE "https://www.taobao.com/" CACHE STRING "The marketplace's home page")

# The start-up compares the version with the data server's as a decimal number of tenths.
if(NOT CMAKE_PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "The project version must be a decimal number such as 2.4, not "
                        "\"${CMAKE_PROJECT_VERSION}\"")
endif()

set(LIMU_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/base/config.h.in ${LIMU_GENERATED_DIR}/limu/config.h @ONLY)
add_library(limu_config INTERFACE)
target_include_directories(limu_config INTERFACE ${LIMU_GENERATED_DIR})
