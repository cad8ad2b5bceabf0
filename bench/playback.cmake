# The whole playback path (decode, filter, modulation, ring, recorder) in multiples of
# real time, and the CPU cost of a real-time playback.
add_executable(playback_bench ${CMAKE_CURRENT_SOURCE_DIR}/playback_bench.cpp)
target_include_directories(playback_bench PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(playback_bench PRIVATE sorel_static benchmark::benchmark)
