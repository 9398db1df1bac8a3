# Runs against the reference service, and reads vCard text with the
# desktop's contacts plug-in parser.
if(TARGET tallymere-server)
  add_dependencies(${TEST_TARGET} tallymere-server)
endif()
target_link_libraries(${TEST_TARGET} PRIVATE tallymere_plugins)
