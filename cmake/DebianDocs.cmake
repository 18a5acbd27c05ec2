# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the tree installed for packing.
# For the Debian package it does what Debian's packaging tools would do to
# the files that `cmake --install` puts in place: in /usr/share/doc/dimcut
# the licence becomes `copyright`, the list of changes the upstream
# `changelog.gz`, and a Debian changelog of one entry `changelog.Debian.gz`;
# the manual page is compressed. gzip runs with -9n, so the files do not
# depend on when the package was made. Other generators keep the tree as
# installed.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(GZIP gzip REQUIRED)

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
set(version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")

function(compress path)
  file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND "${GZIP}" -9nf "${path}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${path}")
  endif()
endfunction()

file(RENAME "${doc}/LICENSE" "${doc}/copyright")
file(RENAME "${doc}/CHANGELOG.md" "${doc}/changelog")
compress("${doc}/changelog")

# The date is the time of packing, or SOURCE_DATE_EPOCH where it is set.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog.Debian"
  "${CPACK_PACKAGE_NAME} (${version}) unstable; urgency=medium\n"
  "\n"
  "  * Package of ${CPACK_PACKAGE_NAME} ${CPACK_PACKAGE_VERSION}, made with CPack. The changes\n"
  "    are listed in changelog.gz.\n"
  "\n"
  " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")
compress("${doc}/changelog.Debian")

file(GLOB pages "${root}/share/man/man*/*.[1-9]")
foreach(page IN LISTS pages)
  compress("${page}")
endforeach()
