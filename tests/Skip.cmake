# A test that cannot run here, as a command of its own:
#
#   cmake -DREASON=... -DSKIP_LOG=... -P Skip.cmake
include(${CMAKE_CURRENT_LIST_DIR}/SkipRecord.cmake)
skip_test("${REASON}")
