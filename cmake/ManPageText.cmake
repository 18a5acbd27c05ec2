# Renders the manual page PAGE as plain text into TEXT, for the Windows
# package: UTF-8 (the page holds Japanese messages), without the marks for
# bold and underlined words, lines ending in CR LF.
#
#   cmake -DGROFF=groff -DPAGE=dimcut.1 -DTEXT=dimcut.txt -P ManPageText.cmake
execute_process(
  COMMAND ${GROFF} -man -Tutf8 -P-cbou ${PAGE}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE text
  ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff status ${status}, warnings:\n${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
