# The scenario runner and the fault proxy; runs against the reference service.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sync_scenario.cpp)
if(TARGET tallymere-server)
  add_dependencies(${TEST_TARGET} tallymere-server)
endif()
set_tests_properties(${TEST_TARGET} PROPERTIES TIMEOUT 600)
