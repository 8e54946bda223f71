# The JDK of the native bridge: javac for the Java pieces the build makes, jni.h for the bridge, and
# the path of libjvm, which the bridge opens at run time only when a host embeds a JVM.
set(KESTRUM_JAVA_HOME "/usr/lib/jvm/java-17-openjdk-amd64" CACHE PATH "JDK of the native bridge")
if(NOT JAVA_HOME AND IS_DIRECTORY "${KESTRUM_JAVA_HOME}")
  set(JAVA_HOME "${KESTRUM_JAVA_HOME}")
endif()
find_package(Java 11 REQUIRED COMPONENTS Development)
if(KESTRUM_WEB)
  # The browser has no VM: the bridge is built for its "no VM" answers and needs only jni.h.
  set(JNI_INCLUDE_DIRS ${JAVA_HOME}/include ${JAVA_HOME}/include/linux)
else()
  find_package(JNI REQUIRED COMPONENTS JVM)
endif()

# kestrum_java_classes(TARGET name OUTPUT_DIR dir SOURCES a.java ...): compiles the sources into
# OUTPUT_DIR at build time. Others depend on TARGET; OUTPUT_DIR is a class path entry.
function(kestrum_java_classes)
  cmake_parse_arguments(ARG "" "TARGET;OUTPUT_DIR" "SOURCES" ${ARGN})
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${ARG_OUTPUT_DIR}
    COMMAND ${Java_JAVAC_EXECUTABLE} --release 8 -Xlint:all -Werror -encoding UTF-8 -d ${ARG_OUTPUT_DIR} ${ARG_SOURCES}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${ARG_SOURCES}
    COMMENT "Compiling Java classes of ${ARG_TARGET}"
    VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS ${stamp})
endfunction()
