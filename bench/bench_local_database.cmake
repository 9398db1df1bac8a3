# The local database and what it uses, compiled in, so the benchmark does not
# depend on the rest of the app library.
file(GLOB _local_database_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/app/services/local_database*.cpp
  ${PROJECT_SOURCE_DIR}/app/services/local_readers.cpp)
target_sources(${BENCH_TARGET} PRIVATE
  ${_local_database_sources}
  ${PROJECT_SOURCE_DIR}/app/models/json.cpp
  ${PROJECT_SOURCE_DIR}/app/utils/clock.cpp
  ${PROJECT_SOURCE_DIR}/app/utils/log_categories.cpp
  ${PROJECT_SOURCE_DIR}/app/platform/platform.cpp)
target_include_directories(${BENCH_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/app)
target_link_libraries(${BENCH_TARGET} PRIVATE
  Qt6::Core Qt6::Concurrent QCoro6::Core SQLite::SQLite3 nlohmann_json::nlohmann_json)
