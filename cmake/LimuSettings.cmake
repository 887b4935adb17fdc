# One place for the compile settings every target shares.
option(LIMU_WERROR "Treat warnings as errors" OFF)

add_library(limu_settings INTERFACE)
target_compile_features(limu_settings INTERFACE cxx_std_17)
if(MSVC)
    # The sources are UTF-8 and hold Chinese texts: MSVC reads them and writes their strings as
    # UTF-8 only when told, whatever the code page of the machine (936 on a Chinese Windows).
    target_compile_options(limu_settings INTERFACE /utf-8 /W4 $<$<BOOL:${LIMU_WERROR}>:/WX>)
else()
    target_compile_options(limu_settings INTERFACE -Wall -Wextra -Wpedantic
                                                   $<$<BOOL:${LIMU_WERROR}>:-Werror>)
endif()
target_compile_definitions(limu_settings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_FOREACH
    QT_NO_CONTEXTLESS_CONNECT
    QT_DISABLE_DEPRECATED_UP_TO=0x060400)

# The test build checks every standard-container index and keeps Qt's assertions, so that an
# off-by-one fails its test instead of writing past a table.
option(LIMU_CHECKED_STL "Bounds-checked standard containers and Qt assertions" OFF)
if(LIMU_CHECKED_STL)
    target_compile_definitions(limu_settings INTERFACE _GLIBCXX_ASSERTIONS QT_FORCE_ASSERTS)
endif()
