# Build machinery shared by every vantle library: one call adds a library,
# its install rules, its pkg-config file and its export check.

set(VANTLE_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

set(VANTLE_WARNINGS -Wall -Wextra)
if(VANTLE_WERROR)
  list(APPEND VANTLE_WARNINGS -Werror)
endif()

if(VANTLE_SANITIZE)
  set(_vantle_san -fsanitize=${VANTLE_SANITIZE} -fno-omit-frame-pointer)
  if(VANTLE_SANITIZE MATCHES "undefined")
    list(APPEND _vantle_san -fno-sanitize-recover=all)
  endif()
  add_compile_options(${_vantle_san} -g)
  add_link_options(${_vantle_san})
endif()

# A fuzz tree instruments the libraries too, so libFuzzer's coverage and the
# sanitizers see inside them, not only inside each target's own file.
if(VANTLE_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

# vantle_add_library(<name> SOURCES ... [DEPENDS <vantle libs>] [LINK_PRIVATE ...]
#                    [PKG_REQUIRES_PRIVATE ...] [PKG_LIBS_PRIVATE ...])
# Builds libvantle_<name>.so with hidden visibility; VANTLE_<NAME>_SOURCE is
# defined while its sources compile so its config header exports.
function(vantle_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPENDS;LINK_PRIVATE;PKG_LIBS_PRIVATE;DEFINITIONS" ${ARGN})
  foreach(dep IN LISTS A_DEPENDS)
    if(NOT dep IN_LIST VANTLE_ALLOWED_DEPS_${name})
      message(FATAL_ERROR "vantle_${name} may not link against vantle_${dep}")
    endif()
  endforeach()
  string(TOUPPER ${name} upper)
  set(target vantle_${name})
  add_library(${target} SHARED ${A_SOURCES})
  add_library(vantle::${name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    EXPORT_NAME ${name})
  target_compile_definitions(${target} PRIVATE VANTLE_${upper}_SOURCE ${A_DEFINITIONS})
  target_compile_options(${target} PRIVATE ${VANTLE_WARNINGS})
  target_compile_features(${target} PUBLIC cxx_std_17)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/libs)
  # Sanitizer and coverage runtimes come with the executable, not the library.
  if(NOT VANTLE_SANITIZE AND NOT VANTLE_BUILD_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  target_link_options(${target} PRIVATE "-Wl,--version-script=${VANTLE_CMAKE_DIR}/exports.map")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VANTLE_CMAKE_DIR}/exports.map)
  set(pkg_requires "")
  foreach(dep IN LISTS A_DEPENDS)
    target_link_libraries(${target} PUBLIC vantle::${dep})
    string(APPEND pkg_requires " vantle_${dep}")
  endforeach()
  if(A_LINK_PRIVATE)
    target_link_libraries(${target} PRIVATE ${A_LINK_PRIVATE})
  endif()

  install(TARGETS ${target} EXPORT vantle_${name}-targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(EXPORT vantle_${name}-targets NAMESPACE vantle::
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vantle)
  set_property(GLOBAL APPEND PROPERTY VANTLE_INSTALLED_COMPONENTS ${name})
  set_property(GLOBAL PROPERTY VANTLE_COMPONENT_DEPS_${name} "${A_DEPENDS}")

  # Relative to the .pc file, so the installed tree can be moved or
  # installed with --prefix.
  file(RELATIVE_PATH PKG_PREFIX_FROM_PCFILEDIR "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
  set(PKG_NAME ${name})
  set(PKG_REQUIRES "${pkg_requires}")
  list(JOIN A_PKG_LIBS_PRIVATE " " PKG_LIBS_PRIVATE)
  configure_file(${VANTLE_CMAKE_DIR}/vantle.pc.in ${CMAKE_CURRENT_BINARY_DIR}/vantle_${name}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vantle_${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

  # The export list is checked only in plain builds: sanitizers and
  # optimisation levels change which inline instantiations get emitted.
  if(VANTLE_BUILD_TESTS AND NOT VANTLE_SANITIZE)
    add_test(NAME ${name}.exports
      COMMAND ${VANTLE_CMAKE_DIR}/check_exports.sh $<TARGET_FILE:${target}>
              ${CMAKE_CURRENT_SOURCE_DIR}/abi/exports.txt)
    set_tests_properties(${name}.exports PROPERTIES LABELS "${name};exports")
  endif()
endfunction()

# vantle_add_test(<name> SOURCES ... [LINK ...] [LABELS ...] [TSAN] [NO_GTEST_MAIN])
# One GoogleTest executable; TSAN marks it for the ThreadSanitizer run.
function(vantle_add_test name)
  cmake_parse_arguments(A "TSAN;NO_GTEST_MAIN" "TIMEOUT" "SOURCES;LINK;LABELS;DEFINITIONS;INCLUDES" ${ARGN})
  if(VANTLE_SANITIZE STREQUAL "thread" AND NOT A_TSAN)
    return()
  endif()
  set(target ${name}_test)
  add_executable(${target} ${A_SOURCES})
  target_compile_options(${target} PRIVATE ${VANTLE_WARNINGS})
  target_compile_definitions(${target} PRIVATE ${A_DEFINITIONS}
    VANTLE_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/libs ${A_INCLUDES})
  if(A_NO_GTEST_MAIN)
    target_link_libraries(${target} PRIVATE ${A_LINK} GTest::gtest)
  else()
    target_link_libraries(${target} PRIVATE ${A_LINK} GTest::gtest GTest::gtest_main)
  endif()
  target_link_libraries(${target} PRIVATE GTest::gmock)
  add_test(NAME ${name} COMMAND ${target})
  set(labels ${A_LABELS})
  if(A_TSAN)
    list(APPEND labels tsan)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${A_TIMEOUT})
  set_property(GLOBAL APPEND PROPERTY VANTLE_TEST_TARGETS ${target})
endfunction()

# Sets <out> to the library whose name prefixes <file_stem> as "<lib>_...",
# the longest such name, or to "" when none does.
function(vantle_library_of file_stem out)
  set(best "")
  foreach(lib IN LISTS VANTLE_LIBRARIES)
    string(LENGTH "${lib}" len)
    string(LENGTH "${best}" blen)
    if(file_stem MATCHES "^${lib}_" AND len GREATER blen)
      set(best ${lib})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# A target that builds every test, so a sanitizer tree can build just those.
function(vantle_finish_tests)
  get_property(targets GLOBAL PROPERTY VANTLE_TEST_TARGETS)
  add_custom_target(vantle_tests)
  if(targets)
    add_dependencies(vantle_tests ${targets})
  endif()
endfunction()

function(vantle_install_package)
  get_property(components GLOBAL PROPERTY VANTLE_INSTALLED_COMPONENTS)
  set(VANTLE_COMPONENT_DEPS_BLOCK "")
  foreach(c IN LISTS components)
    get_property(deps GLOBAL PROPERTY VANTLE_COMPONENT_DEPS_${c})
    string(APPEND VANTLE_COMPONENT_DEPS_BLOCK "set(_vantle_deps_${c} \"${deps}\")\n")
  endforeach()
  set(VANTLE_COMPONENTS "${components}")
  include(CMakePackageConfigHelpers)
  configure_package_config_file(${VANTLE_CMAKE_DIR}/vantleConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/vantleConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vantle)
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vantleConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vantleConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/vantleConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vantle)
endfunction()
