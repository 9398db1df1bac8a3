# Shared by every tests/server/tst_*.cmake: the HTTP client and store
# fixtures of the server tests, and the server executable they start.
if(NOT TARGET tallymere_server_test_support)
  add_library(tallymere_server_test_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/support/api_test_client.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/api_test_client.h
    ${CMAKE_CURRENT_LIST_DIR}/support/raw_http.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/raw_http.h
    ${CMAKE_CURRENT_LIST_DIR}/support/server_suite.cpp
    ${CMAKE_CURRENT_LIST_DIR}/support/server_suite.h)
  target_include_directories(tallymere_server_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}/support)
  target_link_libraries(tallymere_server_test_support PUBLIC
    tallymere_test_support Qt6::Core Qt6::Network Qt6::Test nlohmann_json::nlohmann_json)
endif()
target_link_libraries(${TEST_TARGET} PRIVATE tallymere_server_test_support)
add_dependencies(${TEST_TARGET} tallymere-server)
