# Reads the exported vCards back with the desktop's contacts parser, writes
# the stored sign-in with the desktop's preferences store, and runs the
# built program's --export.
target_link_libraries(${TEST_TARGET} PRIVATE tallymere_plugins)
add_dependencies(${TEST_TARGET} Tallymere)
target_compile_definitions(${TEST_TARGET} PRIVATE HOST_EXECUTABLE="$<TARGET_FILE:Tallymere>")
