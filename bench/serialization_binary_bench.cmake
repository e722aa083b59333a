# cereal's binary archive is the peer; its rows are left out when the
# headers (libcereal-dev) are not installed.
find_path(VANTLE_CEREAL_INCLUDE_DIR cereal/archives/binary.hpp)
if(VANTLE_CEREAL_INCLUDE_DIR)
  if(NOT TARGET vantle_bench_cereal_binary)
    add_library(vantle_bench_cereal_binary INTERFACE)
    target_include_directories(vantle_bench_cereal_binary SYSTEM INTERFACE ${VANTLE_CEREAL_INCLUDE_DIR})
    target_compile_definitions(vantle_bench_cereal_binary INTERFACE VANTLE_BENCH_HAVE_CEREAL_BINARY=1)
  endif()
  list(APPEND bench_link vantle_bench_cereal_binary)
else()
  message(STATUS "serialization_binary_bench: cereal not found (libcereal-dev), its rows are left out")
endif()
