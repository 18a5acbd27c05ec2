# Runs compare-native.js where node and the WebAssembly core are there;
# otherwise says which is missing and how to get it.
include(${CMAKE_CURRENT_LIST_DIR}/../../tests/SkipRecord.cmake)
if(NOT NODE)
  skip_test("node is not installed (Debian: nodejs)")
  return()
endif()
if(NOT EXISTS "${CORE}")
  skip_test("not for this build: no WebAssembly core at ${CORE} (cmake --preset wasm && cmake --build --preset wasm -j2)")
  return()
endif()
execute_process(COMMAND ${NODE} ${SCRIPT} ${CORE} ${DIMCUT} ${NAME_TABLE} ${CASES} ${SAMPLE}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the WebAssembly core and the native build differ")
endif()
