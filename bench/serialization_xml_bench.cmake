# cereal's XML archive is the peer, used when its package config is found
# (libcereal-dev; header-only).
find_package(cereal CONFIG QUIET)
add_library(serialization_xml_bench_peers INTERFACE)
if(TARGET cereal::cereal)
  target_link_libraries(serialization_xml_bench_peers INTERFACE cereal::cereal)
  target_compile_definitions(serialization_xml_bench_peers INTERFACE VANTLE_BENCH_HAVE_CEREAL_XML=1)
elseif(TARGET cereal)
  target_link_libraries(serialization_xml_bench_peers INTERFACE cereal)
  target_compile_definitions(serialization_xml_bench_peers INTERFACE VANTLE_BENCH_HAVE_CEREAL_XML=1)
endif()
list(APPEND bench_link serialization_xml_bench_peers)
