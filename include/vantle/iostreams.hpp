// Everything of libvantle_iostreams: file-descriptor devices, memory-mapped
// files, stream adapters, filtering streams and the zlib, gzip, bzip2, xz
// and zstd filters.
#ifndef VANTLE_IOSTREAMS_HPP
#define VANTLE_IOSTREAMS_HPP

#include <vantle/iostreams/apply_filter.hpp>
#include <vantle/iostreams/auto_decompressor.hpp>
#include <vantle/iostreams/bzip2.hpp>
#include <vantle/iostreams/file_descriptor.hpp>
#include <vantle/iostreams/filtering_stream.hpp>
#include <vantle/iostreams/gzip.hpp>
#include <vantle/iostreams/lzma.hpp>
#include <vantle/iostreams/mapped_file.hpp>
#include <vantle/iostreams/stream.hpp>
#include <vantle/iostreams/stream_buffer.hpp>
#include <vantle/iostreams/zlib.hpp>
#include <vantle/iostreams/zstd.hpp>

#endif
