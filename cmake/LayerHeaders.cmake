# Each library of a layer exposes only its own headers: one forwarding
# header for each under build/include/<target>/, by the same path as in
# src/, so that including a header of a layer the target does not link
# fails to compile (tests/CheckLayers.py says why before the compiler does).
#   kavro_expose_headers(target PUBLIC|INTERFACE folder...)     every header under src/<folder>
#   kavro_expose_headers(target PUBLIC|INTERFACE HEADERS file...)  just these, relative to src/
function(kavro_expose_headers target scope)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  set(headers)
  if(ARGV2 STREQUAL "HEADERS")
    list(SUBLIST ARGN 1 -1 headers)
  else()
    foreach(folder ${ARGN})
      file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
      list(APPEND headers ${found})
    endforeach()
  endif()
  foreach(header ${headers})
    # Written only when it changes: nothing is rebuilt at each configure.
    file(CONFIGURE OUTPUT ${root}/${header} CONTENT "#pragma once\n#include \"${PROJECT_SOURCE_DIR}/src/${header}\"\n")
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()
