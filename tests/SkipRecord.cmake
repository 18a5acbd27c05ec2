# skip_test(REASON): says that a script test cannot run here, in the form
# ctest's skip expression looks for ("SKIPPED: REASON"), and records it in
# SKIP_LOG for the summary at the end of the run.
function(skip_test reason)
  message("SKIPPED: ${reason}")
  if(SKIP_LOG)
    file(APPEND "${SKIP_LOG}" "skipped\t${reason}\n")
  endif()
endfunction()
