# std::atomic wait/notify, the peer of the pool's waiting, needs C++20 for
# this one file; libatomic is the peer of the lock-based atomic.
find_package(Threads REQUIRED)
list(APPEND bench_link Threads::Threads atomic)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/atomic_bench.cpp PROPERTIES COMPILE_OPTIONS "-std=c++20")
