# Imported targets of every third-party library. Compiled ones come from the
# cache prefixes of scripts/build-deps; header-only ones from Debian's -dev
# packages, exposed through a folder that holds only their headers (the
# whole of /usr/include would shadow mingw's own).

set(HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${HOST_HEADERS})
foreach(dir boost nlohmann)
  if(NOT EXISTS ${HOST_HEADERS}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${HOST_HEADERS}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(dep_headers INTERFACE)
target_include_directories(dep_headers SYSTEM INTERFACE ${HOST_HEADERS})

find_package(protobuf CONFIG REQUIRED)
find_program(PROTOC_EXECUTABLE protoc REQUIRED)

find_package(pugixml CONFIG REQUIRED)
find_package(CURL CONFIG REQUIRED)
find_package(GTest CONFIG REQUIRED)
find_package(Threads REQUIRED)

function(dep_static_library name prefix lib incdir)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION ${prefix}/lib/${lib}
    INTERFACE_INCLUDE_DIRECTORIES ${prefix}/${incdir})
endfunction()

dep_static_library(dep_tinyxml ${DEP_TINYXML_PREFIX} libtinyxml.a include)
target_compile_definitions(dep_tinyxml INTERFACE TIXML_USE_STL)
dep_static_library(dep_luajit ${DEP_LUAJIT_PREFIX} libluajit.a include/luajit)
dep_static_library(dep_lua51 ${DEP_LUA5_1_PREFIX} liblua5.1.a include/lua5.1)
dep_static_library(dep_ogg ${DEP_LIBOGG_PREFIX} libogg.a include)
dep_static_library(dep_vorbis ${DEP_LIBVORBIS_PREFIX} libvorbis.a include)
dep_static_library(dep_vorbisfile ${DEP_LIBVORBIS_PREFIX} libvorbisfile.a include)
dep_static_library(dep_vorbisenc ${DEP_LIBVORBIS_PREFIX} libvorbisenc.a include)
# For the water benchmark only (make bench builds it): the program does not link it.
if(DEP_FFTW3_PREFIX)
  dep_static_library(dep_fftw3 ${DEP_FFTW3_PREFIX} libfftw3.a include)
endif()
set_property(TARGET dep_vorbis APPEND PROPERTY INTERFACE_LINK_LIBRARIES dep_ogg)
set_property(TARGET dep_vorbisfile APPEND PROPERTY INTERFACE_LINK_LIBRARIES dep_vorbis)
set_property(TARGET dep_vorbisenc APPEND PROPERTY INTERFACE_LINK_LIBRARIES dep_vorbis)

add_library(dep_curl INTERFACE)
target_link_libraries(dep_curl INTERFACE CURL::libcurl)
target_compile_definitions(dep_curl INTERFACE CURL_STATICLIB)

# Generates C++ from .proto files with the host protoc (same version as the
# cross-built library). Sets OUT_VAR to the generated sources.
function(protobuf_generate_cpp_velunars OUT_VAR)
  set(outputs)
  foreach(proto ${ARGN})
    get_filename_component(name ${proto} NAME_WE)
    get_filename_component(dir ${proto} DIRECTORY)
    set(cc ${CMAKE_CURRENT_BINARY_DIR}/${name}.pb.cc)
    set(h ${CMAKE_CURRENT_BINARY_DIR}/${name}.pb.h)
    add_custom_command(OUTPUT ${cc} ${h}
      COMMAND ${PROTOC_EXECUTABLE} --cpp_out=${CMAKE_CURRENT_BINARY_DIR} -I ${dir} ${proto}
      DEPENDS ${proto}
      COMMENT "protoc ${name}.proto" VERBATIM)
    list(APPEND outputs ${cc})
  endforeach()
  set(${OUT_VAR} ${outputs} PARENT_SCOPE)
endfunction()
