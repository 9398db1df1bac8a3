# Runs against the real service: the server executable and the test doubles.
target_link_libraries(${BENCH_TARGET} PRIVATE App tallymere_test_support)
target_compile_definitions(${BENCH_TARGET} PRIVATE TALLYMERE_BUILD_DIR="${CMAKE_BINARY_DIR}")
if(TARGET tallymere-server)
  add_dependencies(${BENCH_TARGET} tallymere-server)
endif()
