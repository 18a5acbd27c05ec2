# The program is built in layers, one library per folder, each of which
# may use its own headers and those of the layers below it, and nothing
# else:
#
#   image/ -> volume/ -> extract/ -> app/ (the command) -> host/
#
# (the page's core, web/, stands on extract/ as the command does). The
# build enforces the direction: a library is compiled with one include
# folder of its own that holds links to the folders it may use, and to no
# other, so `#include "app/..."` in volume/ is a file the compiler does not
# find.

# Makes `target`, the library of `folder`, see that folder and the folders
# named after USES (which its own users see too).
function(dimcut_layer target folder)
  cmake_parse_arguments(LAYER "" "" "USES" ${ARGN})
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  file(MAKE_DIRECTORY ${root})
  foreach(used ${folder} ${LAYER_USES})
    if(NOT EXISTS ${root}/${used})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${used} ${root}/${used} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
endfunction()

# A check that the direction holds: compiling a file of `folder` that
# includes `header`, a header of a layer it may not use, with that
# folder's includes must fail for want of the header. The probe is built
# only by its test (Layers.*).
function(dimcut_layer_probe target folder header)
  string(MAKE_C_IDENTIFIER "${folder}_${header}" probe)
  set(source ${PROJECT_BINARY_DIR}/layers/probes/${probe}.cc)
  file(WRITE ${source} "// Must not compile: ${folder}/ may not use ${header}.\n#include \"${header}\"\n")
  # The probe sees what the library's own sources see: its include folder
  # and those of the layers it uses.
  add_library(layer_probe_${probe} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(layer_probe_${probe} PRIVATE ${target})
  if(DIMCUT_BUILD_TESTS)
    add_test(NAME Layers.${folder}_refuses_${probe}
             COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target layer_probe_${probe})
    # The compiler names the header it cannot find; any other failure
    # does not pass for the check.
    set_tests_properties(Layers.${folder}_refuses_${probe} PROPERTIES
      PASS_REGULAR_EXPRESSION "${header}: No such file or directory|'${header}' file not found|cannot open source file")
  endif()
endfunction()
