# Renders the manual page PAGE with groff, every warning enabled, and fails
# on any warning or when the page lacks its version VERSION or a section a
# reader looks for. Without groff the check is skipped with a message.
#
#   cmake -DPAGE=dimcut.1 -DVERSION=1.0.0 -P CheckManPage.cmake
find_program(GROFF groff)
if(NOT GROFF)
  message("SKIPPED: groff not found (Debian: groff-base); the manual page is not checked")
  return()
endif()
# -P-cbou: plain text, without the marks for bold and underlined words.
execute_process(
  COMMAND ${GROFF} -man -ww -Tutf8 -P-cbou ${PAGE}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE page
  ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff status ${status}, warnings:\n${warnings}")
endif()
foreach(expected "dimcut ${VERSION}" "SYNOPSIS" "LISTING" "EXIT STATUS" "DIAGNOSTICS"
                 "DAMAGED IMAGES" "Usage: dimcut image")
  string(FIND "${page}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the rendered page lacks \"${expected}\"")
  endif()
endforeach()
