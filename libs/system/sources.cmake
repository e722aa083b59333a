# Sources of the error facility, compiled into each library that carries it.
# Every library takes the whole list: error_code's inline operations name all
# three categories, so a caller that links only the threads or the clocks
# library must find each of them there. The partial lists are the least that
# links on its own, kept so the tests prove each subset is self-contained.
set(_vantle_system_src ${PROJECT_SOURCE_DIR}/libs/system/src)

# Everything: generic, system and interop categories and the standard-library bridge.
set(VANTLE_SYSTEM_ALL_SOURCES
    ${_vantle_system_src}/error_category.cpp
    ${_vantle_system_src}/generic_category.cpp
    ${_vantle_system_src}/system_category.cpp
    ${_vantle_system_src}/interop_category.cpp
    ${_vantle_system_src}/std_category.cpp
    ${_vantle_system_src}/system_error.cpp)

# The generic category and system_error.
set(VANTLE_SYSTEM_GENERIC_SOURCES
    ${_vantle_system_src}/error_category.cpp
    ${_vantle_system_src}/generic_category.cpp
    ${_vantle_system_src}/system_error.cpp)

# The system category and system_error.
set(VANTLE_SYSTEM_SYSTEM_SOURCES
    ${_vantle_system_src}/error_category.cpp
    ${_vantle_system_src}/system_category.cpp
    ${_vantle_system_src}/system_error.cpp)
