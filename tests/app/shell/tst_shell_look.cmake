# Renders the shell's screens (the phone form needs a debug code from the
# reference service).
if(TARGET tallymere-server)
  add_dependencies(${TEST_TARGET} tallymere-server)
endif()
