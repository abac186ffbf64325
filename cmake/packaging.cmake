# Installation of the documentation, the job-format header and the packages
# CPack makes:
#   Linux:   a .deb and a .tar.gz (cpack in the build folder),
#   Windows: a .zip with the executables, README.txt and include/qy/job_format.h.
# The programs install themselves through qy_program (cmake/programs.cmake).

# The job-file format for the developers of host applications.
install(FILES ${PROJECT_SOURCE_DIR}/include/qy/job_format.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qy)

if(WIN32)
  # A short text for the user of the Windows download (CRLF for Notepad).
  configure_file(${PROJECT_SOURCE_DIR}/cmake/README-windows.txt.in
                 ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION ${QY_INSTALL_BINDIR})
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  # Debian's package names take no underscore: the documentation folder is
  # named after the package.
  set(QY_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/qy-tables)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${QY_INSTALL_DOCDIR})
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/docs)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${QY_INSTALL_DOCDIR})
  endif()
  set(CPACK_GENERATOR DEB TGZ)
endif()

# Every program made with qy_program, one a line: what the packages must hold.
get_property(QY_SHIPPED_PROGRAMS GLOBAL PROPERTY QY_SHIPPED_PROGRAMS)
list(JOIN QY_SHIPPED_PROGRAMS "\n" QY_SHIPPED_LINES)
file(WRITE ${PROJECT_BINARY_DIR}/shipped_programs.txt "${QY_SHIPPED_LINES}\n")

set(QY_PACKAGE_CONTACT "qy tables maintainers <qy-tables@localhost>"
    CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QY_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Console programs that publish a drawing's tables into spreadsheet templates")
set(CPACK_PACKAGE_DESCRIPTION
    "multitab, monotab and selpost read the job file a host drawing application \
writes and fill its table into an .xlsx/.xlsm template: paged tables with \
subtotals and totals, or a single-sheet table with group totals and a picture. \
qyjob shows, makes and checks their job files.")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_DEBIAN_PACKAGE_NAME qy-tables)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Library dependencies found by dpkg-shlibdeps (dpkg-dev) from the programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
