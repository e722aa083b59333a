# The raw zlib baselines call zlib directly.
list(APPEND bench_link z)
