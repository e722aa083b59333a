# No library carries this facet instance: compile the test instance in.
set(fuzz_sources ${PROJECT_SOURCE_DIR}/libs/detail/test/utf8_facet.cpp)
