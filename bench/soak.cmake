# The soak (qx_bench_soak.cpp) runs the scripted test server of tests/servers,
# which a build without tests does not otherwise make.
if(NOT TARGET qx_test_servers)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/servers ${CMAKE_CURRENT_BINARY_DIR}/servers)
endif()
add_executable(qx_bench_soak qx_bench_soak.cpp)
target_link_libraries(qx_bench_soak PRIVATE qx_module_static qx_test_servers)
add_dependencies(bench_programs qx_bench_soak)
