# Run by CPack (CPACK_PROJECT_CONFIG_FILE) before it makes any package: the
# packages are reproducible by default. Where SOURCE_DATE_EPOCH is not set,
# it becomes the date of the commit the source stands at (git), or, in a
# source tree without git, the release date of its version; CPack dates
# every file of the packages by it, and cmake/DebianDocs.cmake the Debian
# changelog. So the same source makes the same bytes, whenever it is
# packed.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
set(epoch "")
find_program(DIMCUT_GIT git)
if(DIMCUT_GIT)
  execute_process(COMMAND "${DIMCUT_GIT}" -C "${CPACK_DIMCUT_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
    set(epoch "")
  endif()
endif()
if(epoch STREQUAL "")
  # The release date, at noon UTC.
  string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" date "${CPACK_DIMCUT_RELEASE_DATE}")
  # Days from 1970-01-01 to the date (proleptic Gregorian), by the usual
  # civil-from-days inverse.
  set(y ${CMAKE_MATCH_1})
  set(m ${CMAKE_MATCH_2})
  set(d ${CMAKE_MATCH_3})
  math(EXPR m "${m}")
  math(EXPR d "${d}")
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  if(m GREATER 2)
    math(EXPR mp "${m} - 3")
  else()
    math(EXPR mp "${m} + 9")
  endif()
  math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  math(EXPR epoch "${days} * 86400 + 43200")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
