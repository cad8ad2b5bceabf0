# libfirtap: conversion speed of both paths, each kernel in the same run.
add_executable(firtap_bench ${CMAKE_CURRENT_SOURCE_DIR}/firtap_convert_bench.cpp)
target_link_libraries(firtap_bench PRIVATE firtap_internal benchmark::benchmark)
