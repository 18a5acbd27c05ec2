# Run by ctest after the tests (CTEST_CUSTOM_POST_TEST): reads the log of
# the run that just ended and prints one line, how many tests skipped and
# for what reasons, each with its count, e.g.
#
#   21 of 201 tests skipped: strace is not installed (Debian: strace) [15]; ...
#
# A skipped test says why in its output: GoogleTest prints the reason on the
# line after "...: Skipped", the script tests print "SKIPPED: reason". With
# DIMCUT_REQUIRE_ALL_TESTS=1 in the environment any skipped test fails,
# but for those that do not apply to the build under test.
#
#   cmake -DLOGS=BUILD/Testing/Temporary -P SkipSummary.cmake

# While ctest runs, the log being written is LastTest.log.tmp; it becomes
# LastTest.log afterwards.
set(log "${LOGS}/LastTest.log.tmp")
if(NOT EXISTS "${log}")
  set(log "${LOGS}/LastTest.log")
endif()
if(NOT EXISTS "${log}")
  message("no test log in ${LOGS}: the skipped tests cannot be counted")
  return()
endif()

file(STRINGS "${log}" lines)
set(total 0)
set(skipped 0)
set(reasons "")
set(reason "")
set(reasonNext FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9]+/[0-9]+ Testing: ")
    math(EXPR total "${total} + 1")
    set(reason "")
    set(reasonNext FALSE)
  elseif(reasonNext)
    set(reasonNext FALSE)
    if(reason STREQUAL "")
      string(STRIP "${line}" reason)
    endif()
  elseif(line MATCHES ": Skipped$")
    set(reasonNext TRUE)
  elseif(line MATCHES "^SKIPPED: (.*)$" AND reason STREQUAL "")
    set(reason "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Skip regular expression found in output")
    math(EXPR skipped "${skipped} + 1")
    if(reason STREQUAL "")
      set(reason "no reason given")
    endif()
    # A reason is a list element of its own; its count is kept beside it.
    string(REPLACE ";" "," reason "${reason}")
    string(MD5 key "${reason}")
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
      list(APPEND reasons "${reason}")
    endif()
    math(EXPR count_${key} "${count_${key}} + 1")
  endif()
endforeach()

if(total EQUAL 0)
  return()  # a listing (ctest -N) or a run that selected no test
elseif(skipped EQUAL 0)
  message("all ${total} tests ran, none skipped")
  return()
endif()
set(summary "")
foreach(reason IN LISTS reasons)
  string(MD5 key "${reason}")
  if(NOT summary STREQUAL "")
    string(APPEND summary "; ")
  endif()
  string(APPEND summary "${reason} [${count_${key}}]")
endforeach()
set(line "${skipped} of ${total} tests skipped: ${summary}")
# A test that does not apply to the build under test (a Windows build's
# console, a limit a sanitizer cannot meet) says so with a reason that
# begins "not for this build"; only the others mean that something the
# tests need is missing.
set(missing "")
foreach(reason IN LISTS reasons)
  if(NOT reason MATCHES "^not for this build")
    list(APPEND missing "${reason}")
  endif()
endforeach()
if("$ENV{DIMCUT_REQUIRE_ALL_TESTS}" STREQUAL "1" AND missing)
  message(FATAL_ERROR "${line}\nevery test that applies must run here (DIMCUT_REQUIRE_ALL_TESTS=1)")
endif()
message("${line}")
