# Stand-ins for the app library, loaded by the real host executable.
foreach(variant ok fail noentry throw)
  set(lib host_test_app_${variant})
  add_library(${lib} MODULE ${CMAKE_CURRENT_LIST_DIR}/host_test_app.cpp)
  target_include_directories(${lib} PRIVATE ${PROJECT_SOURCE_DIR}/app)
  target_link_libraries(${lib} PRIVATE Qt6::Widgets)
  set_target_properties(${lib} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/host_test_app)
  add_dependencies(${TEST_TARGET} ${lib})
endforeach()
target_compile_definitions(host_test_app_fail PRIVATE HOST_TEST_FAIL)
target_compile_definitions(host_test_app_noentry PRIVATE HOST_TEST_NO_ENTRY)
target_compile_definitions(host_test_app_throw PRIVATE HOST_TEST_THROW)
add_dependencies(${TEST_TARGET} Tallymere)
target_compile_definitions(${TEST_TARGET} PRIVATE
  HOST_EXECUTABLE="$<TARGET_FILE:Tallymere>"
  HOST_TEST_APP_OK="$<TARGET_FILE:host_test_app_ok>"
  HOST_TEST_APP_FAIL="$<TARGET_FILE:host_test_app_fail>"
  HOST_TEST_APP_NOENTRY="$<TARGET_FILE:host_test_app_noentry>"
  HOST_TEST_APP_THROW="$<TARGET_FILE:host_test_app_throw>")
