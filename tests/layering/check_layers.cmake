# Fails when a file of the app library includes a header of a higher layer.
#
#   cmake -DAPP_DIR=<source>/app -P check_layers.cmake
#
# Layers, lowest first (a file may include its own layer and those below):
#   0 models, utils   records, readers, errors, formatting
#   1 platform        interfaces the host implements
#   2 services        HTTP, database, sync, feature services
#   3 providers       observable state
#   4 context         the application context (the wiring point)
#   5 config          theme and width rules
#   6 controls        shared widgets
#   7 screens         one module per screen
#   8 main.cpp        start-up
# Only quoted includes naming a layer folder ("services/api_client.h") are
# checked; system headers and generated files are not layers.

if(NOT APP_DIR OR NOT IS_DIRECTORY "${APP_DIR}")
  message(FATAL_ERROR "check_layers: APP_DIR must name the app source folder")
endif()

set(rank_models 0)
set(rank_utils 0)
set(rank_platform 1)
set(rank_services 2)
set(rank_providers 3)
set(rank_context 4)
set(rank_config 5)
set(rank_controls 6)
set(rank_screens 7)
set(rank_main 8)

file(GLOB_RECURSE sources RELATIVE "${APP_DIR}"
  "${APP_DIR}/*.h" "${APP_DIR}/*.cpp")

set(violations 0)
set(checked 0)
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" top "${source}")
  if(top STREQUAL source)
    set(top main) # app/main.cpp, app/main.h
  endif()
  if(NOT DEFINED rank_${top})
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  set(own ${rank_${top}})
  file(STRINGS "${APP_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" target "${line}")
    string(REGEX MATCH "^[^/]+/" dir "${target}")
    if(NOT dir)
      continue()
    endif()
    string(REGEX REPLACE "/$" "" dir "${dir}")
    if(NOT DEFINED rank_${dir})
      continue()
    endif()
    if(rank_${dir} GREATER own)
      message(SEND_ERROR "upward include: app/${source} (${top}) includes \"${target}\" (${dir})")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "check_layers: no sources found under ${APP_DIR}")
endif()
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} upward include(s) in ${checked} files")
endif()
message(STATUS "layering: ${checked} files, no upward include")
