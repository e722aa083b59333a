# The baselines call zlib, libbzip2, liblzma and libzstd directly.
list(APPEND bench_link z bz2 lzma zstd)
