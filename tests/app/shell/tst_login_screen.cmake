# Drives the login screen against the reference service on loopback.
if(TARGET tallymere-server)
  add_dependencies(${TEST_TARGET} tallymere-server)
endif()
