# The general heap's peers: glibc malloc, and mimalloc's private heaps when
# libmimalloc-dev is installed. mimalloc is opened with dlopen(RTLD_LOCAL):
# linking it would replace malloc in the whole process, glibc's row included.
find_library(CONTAINER_HEAP_BENCH_MIMALLOC NAMES libmimalloc.so.2 mimalloc)
if(CONTAINER_HEAP_BENCH_MIMALLOC)
  get_filename_component(_mimalloc_real ${CONTAINER_HEAP_BENCH_MIMALLOC} REALPATH)
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/container_heap_bench.cpp PROPERTIES
    COMPILE_DEFINITIONS "VANTLE_BENCH_MIMALLOC_SO=\"${_mimalloc_real}\"")
endif()
list(APPEND bench_link ${CMAKE_DL_LIBS})
