# The guide, the main screen and the context come from the app library.
target_link_libraries(${BENCH_TARGET} PRIVATE App Qt6::Widgets QCoro6::Core)
target_include_directories(${BENCH_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/app)
