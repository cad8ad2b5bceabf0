# The modulators per call and per group, and the ring's throughput for device reads.
add_executable(core_bench ${CMAKE_CURRENT_SOURCE_DIR}/core_bench.cpp)
target_include_directories(core_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(core_bench PRIVATE sorel_static benchmark::benchmark)
