# Runs against the reference service started on loopback as well.
if(TARGET tallymere-server)
  add_dependencies(${TEST_TARGET} tallymere-server)
endif()
