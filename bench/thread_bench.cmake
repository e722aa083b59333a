# The comparison with std::jthread and std::stop_token needs C++20 for this
# one file; the library and its headers stay C++17.
find_package(Threads REQUIRED)
list(APPEND bench_link Threads::Threads)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/thread_bench.cpp PROPERTIES COMPILE_OPTIONS "-std=c++20")
