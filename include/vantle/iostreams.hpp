// Everything of libvantle_iostreams: file-descriptor devices, memory-mapped
// files, stream adapters, filtering streams and the zlib and gzip filters.
#ifndef VANTLE_IOSTREAMS_HPP
#define VANTLE_IOSTREAMS_HPP

#include <vantle/iostreams/apply_filter.hpp>
#include <vantle/iostreams/file_descriptor.hpp>
#include <vantle/iostreams/filtering_stream.hpp>
#include <vantle/iostreams/gzip.hpp>
#include <vantle/iostreams/mapped_file.hpp>
#include <vantle/iostreams/stream.hpp>
#include <vantle/iostreams/stream_buffer.hpp>
#include <vantle/iostreams/zlib.hpp>

#endif
