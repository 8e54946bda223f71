# Shared third-party targets and the helpers every folder uses to declare its library.
if(KESTRUM_WEB)
  include(${CMAKE_CURRENT_LIST_DIR}/Web.cmake)
else()
  find_package(PkgConfig REQUIRED)
  find_package(Threads REQUIRED)
  find_package(nlohmann_json 3.10 REQUIRED)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
  find_package(glm REQUIRED)
endif()
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

if(KESTRUM_FUZZ)
  # Every library gets the coverage hooks; only the fuzz targets link libFuzzer's main.
  # clang 14 cannot emit UBSan's function-type check next to coverage hooks in coroutine frames
  # ("Cannot represent a difference across sections"); that one check is left out.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(KESTRUM_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(KESTRUM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# glm headers are third-party: pull them in as system headers so their warnings stay theirs.
if(NOT TARGET kestrum_glm)
  add_library(kestrum_glm INTERFACE)
  get_target_property(_glm_inc glm::glm INTERFACE_INCLUDE_DIRECTORIES)
  if(_glm_inc)
    target_include_directories(kestrum_glm SYSTEM INTERFACE ${_glm_inc})
  endif()
  target_compile_definitions(kestrum_glm INTERFACE GLM_FORCE_RADIANS GLM_ENABLE_EXPERIMENTAL)
endif()

function(kestrum_warnings target)
  # -Wshadow=local is GCC's alone; clang (the fuzz and browser builds) stops on an unknown warning.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
  if(KESTRUM_WEB)
    # After -Wpedantic, which turns it back on: EM_ASM names its arguments $0, $1, ...; and the
    # coroutine shim of the browser's libc++ uses std::experimental on purpose.
    target_compile_options(${target} PRIVATE -Wno-dollar-in-identifier-extension
      -Wno-deprecated-experimental-coroutine)
  endif()
  if(KESTRUM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# kestrum_library(name SOURCES ... DEPS ...): one folder, one static library.
# Headers are included as "engine/scene/scene_object.h", so the include root is the repository.
function(kestrum_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  kestrum_warnings(${name})
endfunction()

# kestrum_test(name [THREADS] SOURCES ... DEPS ...): a GoogleTest binary registered with ctest.
# THREADS marks a binary whose tests run threads (label "threads": the ThreadSanitizer pass).
function(kestrum_test name)
  cmake_parse_arguments(ARG "THREADS" "" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kestrum_test_support GTest::gtest GTest::gtest_main)
  kestrum_warnings(${name})
  # gtest_discover_tests splits a list-valued property into separate arguments (CMake 3.25), so
  # ENVIRONMENT holds only the temp folder and ENV (one NAME=VALUE) goes in as a modification.
  set(_props ENVIRONMENT "KESTRUM_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
  list(LENGTH ARG_ENV _env_count)
  if(_env_count GREATER 1)
    message(FATAL_ERROR "kestrum_test(${name}): ENV takes one NAME=VALUE, got ${ARG_ENV}")
  elseif(_env_count EQUAL 1)
    string(REGEX MATCH "^([^=]+)=(.*)$" _env_ok "${ARG_ENV}")
    if(NOT _env_ok)
      message(FATAL_ERROR "kestrum_test(${name}): ENV must read NAME=VALUE, got ${ARG_ENV}")
    endif()
    list(APPEND _props ENVIRONMENT_MODIFICATION "${CMAKE_MATCH_1}=set:${CMAKE_MATCH_2}")
  endif()
  if(ARG_THREADS)
    list(APPEND _props LABELS threads)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${_props})
endfunction()

include(GoogleTest)

# Unity builds (the presets turn them on) compile a target's sources together: names in unnamed
# namespaces must stay unique within a library or test binary.
