# Run by ctest after the tests (CTEST_CUSTOM_POST_TEST): reads the skip
# record of the run that just ended and prints one line, how many tests
# skipped and for what reasons, each with its count, e.g.
#
#   21 tests skipped: strace is not installed (Debian: strace) [15]; ...
#
# A skipped test records why in SKIP_LOG (tests/support/TestMain.cc for
# GoogleTest, the script tests themselves). With
# DIMCUT_REQUIRE_ALL_TESTS=1 in the environment any skipped test fails,
# but for those that do not apply to the build under test.
#
#   cmake -DSKIP_LOG=FILE -P SkipSummary.cmake

# Why each skipped test skipped: one line each in SKIP_LOG ("skipped", a
# tab, the reason), which the tests append themselves as they end; the
# record is emptied when a run starts. (ctest's own log is not complete
# yet when this runs.)
set(skipped 0)
set(reasons "")
if(EXISTS "${SKIP_LOG}")
  file(STRINGS "${SKIP_LOG}" records)
  foreach(record IN LISTS records)
    if(NOT record MATCHES "^skipped\t(.*)$")
      continue()
    endif()
    set(reason "${CMAKE_MATCH_1}")
    math(EXPR skipped "${skipped} + 1")
    # A reason is a list element of its own; its count is kept beside it.
    string(REPLACE ";" "," reason "${reason}")
    string(MD5 key "${reason}")
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
      list(APPEND reasons "${reason}")
    endif()
    math(EXPR count_${key} "${count_${key}} + 1")
  endforeach()
endif()

if(skipped EQUAL 0)
  message("no test skipped")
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
set(line "${skipped} tests skipped: ${summary}")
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
