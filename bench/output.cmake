# The DSD file recorder's writers in multiples of real time.
add_executable(output_recorder_bench ${CMAKE_CURRENT_SOURCE_DIR}/output_recorder_bench.cpp)
target_include_directories(output_recorder_bench PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(output_recorder_bench PRIVATE sorel_static benchmark::benchmark)
