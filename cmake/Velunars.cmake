# One static library per subsystem folder, one GoogleTest program per test
# folder; sources are found by globbing so adding a file needs no edit here.
#
# A library shows other libraries only its public face, src/<Lib>/include
# (headers included as "<Lib>/Header.h"); the headers beside its sources are
# its own, seen by nothing else but its test program in tests/<Lib>.

set(VELUNARS_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# Links everything a Windows program of ours needs statically: the program
# must start with nothing but the system's DLLs and d3dx9_43.dll. Sections
# start on page boundaries in the file too, so that Wine maps them from the
# file instead of reading the whole image into memory: the line tables and
# the resources stay out of the working set until something reads them.
function(velunars_static_runtime target)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--file-alignment=4096)
endfunction()

function(velunars_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} ${scope} ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  if(sources)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_compile_definitions(${name} ${scope} NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  target_link_libraries(${name} ${scope} dep_headers ${ARG_LIBS})
  if(sources)
    target_compile_options(${name} PRIVATE ${VELUNARS_WARNINGS})
  endif()
endfunction()

# A test program runs as SHARDS tests (default 1) of scripts/run-gtest, each
# running its share of the cases in one Wine process; FILTER, a GoogleTest
# pattern, picks the cases it runs.
function(velunars_test name)
  cmake_parse_arguments(ARG "" "SHARDS;FILTER" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.rc)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${CMAKE_SOURCE_DIR}/tests/TestSupport/TestMain.cpp)
  # The code under test is optimised in its library; the cases themselves
  # compile about a third faster without it.
  target_compile_options(${name} PRIVATE ${VELUNARS_WARNINGS} -Og)
  # The test program of a library also sees that library's own headers.
  get_filename_component(tested ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  if(EXISTS ${CMAKE_SOURCE_DIR}/src/${tested})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src/${tested})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest)
  velunars_static_runtime(${name})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    set(test ${name})
    if(ARG_SHARDS GREATER 1)
      set(test ${name}.${shard})
    endif()
    set(filter)
    if(ARG_FILTER)
      set(filter "--filter=${ARG_FILTER}")
    endif()
    add_test(NAME ${test}
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/run-gtest $<TARGET_FILE:${name}> ${filter} ${shard} ${ARG_SHARDS}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${test} PROPERTIES TIMEOUT 1800)
  endforeach()
endfunction()

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run)

# Program data made by a native generator of tools/ (built by make before this
# project). Outputs land in ${VELUNARS_DATA_DIR}, which the resource scripts
# of the targets that embed them see on their include path; they are made
# again when the generator changes, or copied from the cache of generated data
# when that generator made them before (scripts/generator-cache).
#   velunars_generate(TOOL scenegen OUTPUTS Ocean.SSS ... [ARGS ...] [DEPENDS ...])
#   velunars_embed_data(target script.rc TOOLS scenegen ...)
# Not "data": resource scripts name their own fixtures as data/<file>, and the
# resource compiler looks relative to the build folder first.
set(VELUNARS_DATA_DIR ${CMAKE_BINARY_DIR}/program-data)
file(MAKE_DIRECTORY ${VELUNARS_DATA_DIR})

# BuildHash.rc among the program data, brought up to date at every build.
add_custom_target(build_hash
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${VELUNARS_DATA_DIR}/BuildHash.rc
    -P ${CMAKE_SOURCE_DIR}/cmake/BuildHash.cmake
  BYPRODUCTS ${VELUNARS_DATA_DIR}/BuildHash.rc
  COMMENT "build hash" VERBATIM)

function(velunars_generate)
  cmake_parse_arguments(ARG "" "TOOL" "OUTPUTS;ARGS;DEPENDS" ${ARGN})
  if(NOT VELUNARS_TOOLS_DIR)
    message(FATAL_ERROR "VELUNARS_TOOLS_DIR is not set: build through make")
  endif()
  set(outputs)
  foreach(out ${ARG_OUTPUTS})
    list(APPEND outputs ${VELUNARS_DATA_DIR}/${out})
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/generator-cache ${VELUNARS_TOOLS_DIR}/${ARG_TOOL} --outputs ${ARG_OUTPUTS}
      --inputs ${ARG_DEPENDS} -- ${ARG_ARGS}
    WORKING_DIRECTORY ${VELUNARS_DATA_DIR}
    DEPENDS ${VELUNARS_TOOLS_DIR}/${ARG_TOOL} ${ARG_DEPENDS}
    COMMENT "${ARG_TOOL}: ${ARG_OUTPUTS}" VERBATIM)
  add_custom_target(data_${ARG_TOOL} DEPENDS ${outputs})
  set_property(GLOBAL PROPERTY VELUNARS_DATA_${ARG_TOOL} ${outputs})
endfunction()

# A target whose resource script includes generated files: the script finds
# them by name and is compiled again when they change (the resource compiler
# reports no dependencies of its own). Call it in the folder that defines the
# target; other targets do not see the generated names, so their own files of
# the same name stay theirs.
function(velunars_embed_data target script)
  cmake_parse_arguments(ARG "" "" "TOOLS" ${ARGN})
  set(files)
  foreach(tool ${ARG_TOOLS})
    get_property(outputs GLOBAL PROPERTY VELUNARS_DATA_${tool})
    list(APPEND files ${outputs})
    add_dependencies(${target} data_${tool})
  endforeach()
  set_property(SOURCE ${script} APPEND PROPERTY OBJECT_DEPENDS ${files})
  target_include_directories(${target} PRIVATE $<$<COMPILE_LANGUAGE:RC>:${VELUNARS_DATA_DIR}>)
endfunction()
