# The browser build (emscripten): the same engine, game and app, on third-party libraries built
# by tools/web/build-deps.sh from Debian's source packages. Each folder's own lookups stay as
# they are; this file answers them with targets over those libraries and the header-only ones.
set(KESTRUM_WEB_DEPS "$ENV{KESTRUM_WEB_DEPS}" CACHE PATH "Folder of tools/web/build-deps.sh")
if(NOT KESTRUM_WEB_DEPS)
  set(KESTRUM_WEB_DEPS "$ENV{HOME}/.cache/kestrum/web-deps")
endif()
# The code-generation flags of the game and of every library under it (objects built with JavaScript
# exceptions and with wasm exceptions do not link together): one line, which also keys the libraries'
# folder, hashed as tools/web/build-deps.sh hashes it, so libraries built with other flags are never used.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/web/deps.flags _web_flags LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/web/deps.flags)
string(SHA256 _web_key "${_web_flags}")
string(SUBSTRING ${_web_key} 0 16 _web_key)
set(_web ${KESTRUM_WEB_DEPS}/flags-${_web_key}/prefix)
if(NOT EXISTS ${_web}/lib/libSDL2.a)
  message(FATAL_ERROR "No web libraries built with '${_web_flags}' in ${KESTRUM_WEB_DEPS} "
    "(no ${_web}): run tools/web/build-deps.sh first")
endif()
separate_arguments(_web_flags UNIX_COMMAND "${_web_flags}")
# zlib is found as on the desktop (find_package(ZLIB)), but only in this key's folder: a build
# folder configured before keeps its cached paths otherwise, and linked a zlib of other flags
# from an older layout of the cache beside this one.
set(ZLIB_INCLUDE_DIR ${_web}/include CACHE PATH "zlib's headers, from tools/web/build-deps.sh" FORCE)
foreach(var ZLIB_LIBRARY ZLIB_LIBRARY_RELEASE)  # the second is the one ZLIB::ZLIB links
  set(${var} ${_web}/lib/libz.a CACHE FILEPATH "zlib, from tools/web/build-deps.sh" FORCE)
endforeach()
unset(ZLIB_LIBRARY_DEBUG CACHE)

# Header-only libraries are copied out of /usr/include into a folder of their own: adding
# /usr/include itself would hide emscripten's C headers behind the desktop's.
set(_hdr ${CMAKE_BINARY_DIR}/web-include)
foreach(item nlohmann glm tiny_gltf.h stb)
  if(NOT EXISTS ${_hdr}/${item})
    file(COPY /usr/include/${item} DESTINATION ${_hdr})
  endif()
endforeach()

# Exceptions on: the engine catches load errors and every error a frame's calls raise. They are
# wasm exceptions (-fwasm-exceptions, in deps.flags): a try block costs nothing until something is
# thrown, where JavaScript-based ones (-fexceptions) route every call that may throw through a
# JavaScript trampoline, which made the browser's frame twice as slow. (The two warnings the
# browser's toolchain adds are turned off in kestrum_warnings, after -Wpedantic.)
add_compile_options(${_web_flags}
  "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/web/include/kestrum_web_compat.h>")
add_link_options(${_web_flags})
# Function names kept in the wasm file, for a CPU profile of the page (tools/web/profile.mjs).
option(KESTRUM_WEB_PROFILING "Browser build: keep the wasm functions' names for profiles" OFF)
if(KESTRUM_WEB_PROFILING)
  add_link_options(--profiling-funcs)
endif()
include_directories(BEFORE SYSTEM ${PROJECT_SOURCE_DIR}/cmake/web/include)

add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)  # no threads on the web: nothing to link
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${_hdr})
add_library(glm::glm INTERFACE IMPORTED GLOBAL)
target_include_directories(glm::glm SYSTEM INTERFACE ${_hdr})

# tinygltf's implementation, which the desktop takes from Debian's libtinygltf; meshes only, so
# no image decoder comes with it.
file(WRITE ${CMAKE_BINARY_DIR}/web-tinygltf.cpp
  "#define TINYGLTF_IMPLEMENTATION\n#include <tiny_gltf.h>\n")
add_library(kestrum_web_tinygltf STATIC ${CMAKE_BINARY_DIR}/web-tinygltf.cpp)
target_include_directories(kestrum_web_tinygltf SYSTEM PUBLIC ${_hdr})
target_compile_definitions(kestrum_web_tinygltf PUBLIC TINYGLTF_NO_STB_IMAGE TINYGLTF_NO_STB_IMAGE_WRITE
  TINYGLTF_NO_EXTERNAL_IMAGE)

# stb_image_write's implementation (screenshots), which the desktop takes from Debian's libstb.
file(WRITE ${CMAKE_BINARY_DIR}/web-stb.c "#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb_image_write.h>\n")
add_library(kestrum_web_stb STATIC ${CMAKE_BINARY_DIR}/web-stb.c)
target_include_directories(kestrum_web_stb SYSTEM PUBLIC ${_hdr}/stb)

# EXT_meshopt_compression's decoders, which the desktop takes from Debian's libmeshoptimizer.
add_library(meshoptimizer::meshoptimizer STATIC IMPORTED GLOBAL)
set_target_properties(meshoptimizer::meshoptimizer PROPERTIES IMPORTED_LOCATION ${_web}/lib/libmeshoptimizer.a
  INTERFACE_INCLUDE_DIRECTORIES ${_web}/include)

set(SDL2_DIR ${_web}/lib/cmake/SDL2 CACHE PATH "" FORCE)
list(APPEND CMAKE_FIND_ROOT_PATH ${_web})

# What the folders ask pkg-config for, by module name.
function(pkg_check_modules prefix)
  list(GET ARGN -1 module)
  set(target PkgConfig::${prefix})
  if(TARGET ${target})
    return()
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  if(module STREQUAL "libzip")
    target_link_libraries(${target} INTERFACE ${_web}/lib/libzip.a ${_web}/lib/libz.a)
    target_include_directories(${target} SYSTEM INTERFACE ${_web}/include)
  elseif(module STREQUAL "bullet")
    target_link_libraries(${target} INTERFACE ${_web}/lib/libBulletDynamics.a
      ${_web}/lib/libBulletCollision.a ${_web}/lib/libLinearMath.a)
    target_include_directories(${target} SYSTEM INTERFACE ${_web}/include/bullet)
    set(${prefix}_INCLUDE_DIRS ${_web}/include/bullet PARENT_SCOPE)
  elseif(module STREQUAL "glu")
    target_link_libraries(${target} INTERFACE ${_web}/lib/libGLUtess.a)
    target_include_directories(${target} SYSTEM INTERFACE ${_web}/include)
  elseif(module STREQUAL "libmd")
    target_link_libraries(${target} INTERFACE ${_web}/lib/libmd.a)
    target_include_directories(${target} SYSTEM INTERFACE ${_web}/include)
  elseif(module STREQUAL "tinygltf")
    target_link_libraries(${target} INTERFACE kestrum_web_tinygltf)
  elseif(module STREQUAL "stb")
    target_link_libraries(${target} INTERFACE kestrum_web_stb)
  elseif(module STREQUAL "glesv2")
    # emscripten's own GLES 3 headers, over WebGL 2 (the link flags are the app's)
  else()
    message(FATAL_ERROR "The browser build has no library for pkg-config module '${module}'")
  endif()
endfunction()
