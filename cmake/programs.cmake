# What every program the project ships carries besides its code: on Windows a
# version resource made from the project's version, and an install rule.
include(GNUInstallDirs)

if(WIN32)
  # The version resource is compiled by the toolchain's resource compiler
  # (windres with mingw-w64).
  enable_language(RC)
  # The Windows download is one folder: the executables beside their notes.
  set(QY_INSTALL_BINDIR .)
else()
  set(QY_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
endif()

# qy_program(<target> <description>): makes <target> a shipped program.
# The description becomes the executable's FileDescription on Windows.
function(qy_program target description)
  if(WIN32)
    set(QY_RC_NAME ${target})
    set(QY_RC_DESCRIPTION "${description}")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${QY_INSTALL_BINDIR})
  # The list of shipped programs, written into the build folder by
  # cmake/packaging.cmake for the package test.
  set_property(GLOBAL APPEND PROPERTY QY_SHIPPED_PROGRAMS ${target})
  # The man page's one-line summary (cmake/packaging.cmake).
  set_property(GLOBAL PROPERTY QY_PROGRAM_SUMMARY_${target} "${description}")
endfunction()
