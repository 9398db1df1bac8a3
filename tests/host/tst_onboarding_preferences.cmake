# The guide's progress service lives in the app library.
target_link_libraries(${TEST_TARGET} PRIVATE App)
