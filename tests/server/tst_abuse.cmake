include(${CMAKE_CURRENT_LIST_DIR}/server_tests.cmake)
