# Checks the manual page PAGE and fails on the first fault:
# - a request run into the line before it, such as ".SH A.SH A" or
#   "text.PP": roff takes it as text, so no renderer warns, yet the reader
#   gets a broken heading or paragraph;
# - a section heading that is not upper-case words;
# - any warning from groff (every warning enabled) or from mandoc's lint;
# - a rendered page that lacks its version VERSION or a section a reader
#   looks for.
# Where groff or mandoc is missing, the checks it makes are skipped with a
# message naming it; the others still run.
#
#   cmake -DPAGE=dimcut.1 -DVERSION=1.0.0 -P CheckManPage.cmake
include(${CMAKE_CURRENT_LIST_DIR}/SkipRecord.cmake)

file(STRINGS "${PAGE}" lines)
set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(line MATCHES "^\\.\\\\\"")
    continue()  # a comment
  endif()
  if(line MATCHES ".[^\\\\ ]\\.(SH|SS|TH|TP|PP|LP|P|IP|HP|RS|RE|nf|fi|br|sp|B|I|BR|BI|IB|IR|RB|RI)( |$)")
    message(FATAL_ERROR "${PAGE}:${number}: a request run into the text before it: ${line}")
  endif()
  if(line MATCHES "^\\.SH +(.*)$" AND NOT CMAKE_MATCH_1 MATCHES "^\"?[A-Z][A-Z ]*\"?$")
    message(FATAL_ERROR "${PAGE}:${number}: a section heading is upper-case words: ${line}")
  endif()
endforeach()

set(missing "")
find_program(GROFF groff)
if(GROFF)
  # -P-cbou: plain text, without the marks for bold and underlined words.
  execute_process(
    COMMAND ${GROFF} -man -ww -Tutf8 -P-cbou ${PAGE}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE page
    ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff status ${status}, warnings:\n${warnings}")
  endif()
  foreach(expected "dimcut ${VERSION}" "SYNOPSIS" "OPTIONS" "LISTING" "EXIT STATUS" "DIAGNOSTICS"
                   "DAMAGED IMAGES" "Usage: dimcut image")
    string(FIND "${page}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the rendered page lacks \"${expected}\"")
    endif()
  endforeach()
else()
  list(APPEND missing "groff (Debian: groff-base)")
endif()

find_program(MANDOC mandoc)
if(MANDOC)
  execute_process(
    COMMAND ${MANDOC} -T lint -W warning ${PAGE}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE lint
    ERROR_VARIABLE lint)
  if(NOT status EQUAL 0 OR NOT lint STREQUAL "")
    message(FATAL_ERROR "mandoc -T lint, status ${status}:\n${lint}")
  endif()
else()
  list(APPEND missing "mandoc (Debian: mandoc)")
endif()

if(missing)
  string(REPLACE ";" ", " missing "${missing}")
  skip_test("not installed, so the manual page is checked only in part: ${missing}")
endif()
