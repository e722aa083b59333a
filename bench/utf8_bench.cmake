# The facet is measured through the test instance, since no library prefix
# matches; glibc and the standard library's codecvt_utf8 are the peers.
set(bench_sources ${PROJECT_SOURCE_DIR}/libs/detail/test/utf8_facet.cpp)
