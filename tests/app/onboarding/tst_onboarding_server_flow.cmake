# Runs against the reference service started on loopback.
if(TARGET tallymere-server)
  add_dependencies(${TEST_TARGET} tallymere-server)
endif()
