# Installation of the documentation, the job-format header and the packages
# CPack makes:
#   Linux:   a .deb and a .tar.gz (cpack in the build folder), with the
#            copyright file, the changelog and a man page for every program;
#   Windows: a .zip with the executables, README.txt, include/qy/job_format.h,
#            docs/messages.md and licenses/ (the licence of every library
#            linked into the executables).
# The programs install themselves through qy_program (cmake/programs.cmake).

set(QY_PACKAGE_CONTACT "qy tables developers <qy-tables@example.org>"
    CACHE STRING "Maintainer named in the packages: name <mail address>")

# What Debian asks of a package beside the programs, made in the build folder
# and installed into <docdir> and the man pages' folder:
#   copyright       LICENSE in Debian's machine-readable form;
#   changelog.gz    cmake/debian/changelog, compressed as Debian's tools do
#                   (gzip -9n: no name, no time stamp);
#   man1/<p>.1.gz   a man page made by help2man from each program's --help,
#                   when help2man is installed (the test profile of setup.sh).
function(qy_debian_documents docdir)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  # The licence's terms without its title and copyright line, every line
  # indented by one space and an empty line written " .".
  string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" license "${license}")
  string(REGEX REPLACE "\n+$" "" license "${license}")
  string(REPLACE "\n\n" "\n.\n" license "${license}")
  string(REPLACE "\n" "\n " license "${license}")
  set(QY_LICENSE_TEXT " ${license}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright DESTINATION ${docdir})

  find_program(QY_GZIP gzip REQUIRED)
  set(changelog ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${changelog} ${PROJECT_BINARY_DIR}/debian/changelog
                     COMMAND ${QY_GZIP} -9nf ${PROJECT_BINARY_DIR}/debian/changelog
                     DEPENDS ${changelog} VERBATIM)
  add_custom_target(qy_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${docdir})

  find_program(QY_HELP2MAN help2man)
  if(NOT QY_HELP2MAN)
    message(STATUS "help2man not found: the packages go without man pages")
    return()
  endif()
  # The pages carry the date of the latest changelog entry, not the build's.
  file(STRINGS ${changelog} trailer REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX REPLACE "^.*>  " "" released "${trailer}")
  execute_process(COMMAND date -d "${released}" +%s OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE dated)
  if(NOT dated EQUAL 0)
    message(FATAL_ERROR "cmake/debian/changelog: no date in its latest entry's trailer: ${trailer}")
  endif()
  get_property(programs GLOBAL PROPERTY QY_SHIPPED_PROGRAMS)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
  set(pages "")
  foreach(program ${programs})
    get_property(summary GLOBAL PROPERTY QY_PROGRAM_SUMMARY_${program})
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
    # --help names the paths of the user running it: the page is made with
    # the drives under ~ and QY_DRIVES unset.
    add_custom_command(OUTPUT ${page}.gz
                       COMMAND ${CMAKE_COMMAND} -E env --unset=QY_DRIVES HOME=~ SOURCE_DATE_EPOCH=${epoch}
                               ${QY_HELP2MAN} --no-info --section=1 --name=${summary} --output=${page}
                               $<TARGET_FILE:${program}>
                       COMMAND ${QY_GZIP} -9nf ${page}
                       DEPENDS ${program} ${changelog} VERBATIM)
    list(APPEND pages ${page}.gz)
  endforeach()
  add_custom_target(qy_man_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# The job-file format for the developers of host applications.
install(FILES ${PROJECT_SOURCE_DIR}/include/qy/job_format.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qy)

if(WIN32)
  # A short text for the user of the Windows download (CRLF for Notepad).
  configure_file(${PROJECT_SOURCE_DIR}/cmake/README-windows.txt.in
                 ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION ${QY_INSTALL_BINDIR})
  # Where --help says the messages are explained, as in the Linux packages.
  install(FILES ${PROJECT_SOURCE_DIR}/docs/messages.md DESTINATION share/doc/qy-tables)
  # The executables are linked statically: they carry the toolchain's runtime
  # and, with the engine, the libraries built by tools/windows_deps.sh, whose
  # licences go with them. Each is Debian's copyright file of the package the
  # library comes from: <name in licenses/> <copyright file>.
  set(qy_licenses
      qy-tables ${PROJECT_SOURCE_DIR}/LICENSE
      # libstdc++ and libgcc, under the GCC Runtime Library Exception.
      gcc-runtime /usr/share/doc/g++-mingw-w64-x86-64-posix/copyright
      # The mingw-w64 C runtime and winpthreads, the threads library.
      mingw-w64 /usr/share/doc/mingw-w64-x86-64-dev/copyright)
  if(TARGET qy_workbook)
    list(APPEND qy_licenses
         zlib /usr/share/doc/libz-mingw-w64-dev/copyright
         pugixml ${QY_MINGW_DEPS_PREFIX}/share/doc/pugixml/copyright
         libzip ${QY_MINGW_DEPS_PREFIX}/share/doc/libzip/copyright
         libpng ${QY_MINGW_DEPS_PREFIX}/share/doc/libpng1.6/copyright
         libjpeg-turbo ${QY_MINGW_DEPS_PREFIX}/share/doc/libjpeg-turbo/copyright)
  endif()
  while(qy_licenses)
    list(POP_FRONT qy_licenses name file)
    if(NOT EXISTS ${file})
      message(WARNING "The licence of ${name} is not in ${file}: the .zip goes without it")
      continue()
    endif()
    install(FILES ${file} DESTINATION licenses RENAME ${name}.txt)
  endwhile()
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
  qy_debian_documents(${QY_INSTALL_DOCDIR})
  set(CPACK_GENERATOR DEB TGZ)
endif()

# Every program made with qy_program, one a line: what the packages must hold.
get_property(QY_SHIPPED_PROGRAMS GLOBAL PROPERTY QY_SHIPPED_PROGRAMS)
list(JOIN QY_SHIPPED_PROGRAMS "\n" QY_SHIPPED_LINES)
file(WRITE ${PROJECT_BINARY_DIR}/shipped_programs.txt "${QY_SHIPPED_LINES}\n")


set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QY_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Console programs that publish a drawing's tables into spreadsheet templates")
# Lines of at most 80 columns, as Debian's description field wants them.
set(CPACK_PACKAGE_DESCRIPTION
    "multitab, monotab and selpost read the job file a host drawing application
writes and fill its table into an .xlsx/.xlsm template: paged tables with
subtotals and totals, or a single-sheet table with group totals and a
picture. qyjob shows, makes and checks their job files.")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_DEBIAN_PACKAGE_NAME qy-tables)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies found by dpkg-shlibdeps (dpkg-dev) from the programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
