# The checked-in code page 932 table is what its script makes from Python's
# codec today, byte for byte:
#
#   cmake -DPYTHON=... -DSCRIPT=... -DTABLE=... -DOUTPUT=... -P CheckCp932Table.cmake
execute_process(COMMAND ${PYTHON} ${SCRIPT} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${TABLE} ${OUTPUT} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${TABLE} is not what ${SCRIPT} makes: run it and commit the result "
                      "(diff ${TABLE} ${OUTPUT})")
endif()
