# Which test stages this machine can run. Each stage switches on when the
# tools it needs are found; a missing tool never stops the programs' build.
# QY_REQUIRE_ALL_STAGES (the README's test command sets it) turns a stage that
# cannot run into a configure error, so CI never quietly runs fewer tests.
#
#   unit     unit, end-to-end and qyjob tests (labels unit, e2e, qyjob):
#            GoogleTest, python3 with openpyxl, XlsxWriter and Pillow (the
#            fixture generator and the reader)
#   office   workbooks opened and printed by LibreOffice: soffice, pdftoppm
#   wine     the Windows programs under Wine: mingw-w64, wine, xvfb-run,
#            xdotool, localedef, and the mingw-w64 libraries that
#            tools/windows_deps.sh builds (or -DQY_MINGW_DEPS_PREFIX)
#   package  the packages CPack makes: dpkg-shlibdeps (dpkg-dev)
#   sanitize the unit stage again under ASan and UBSan: what unit needs
#   corpus   every program on the workbooks of QY_CORPUS_DIR (optional)
#
# Every test carries one of these labels, so that a stage's `ctest -L` finds
# it; the test every_test_has_a_stage_label (tests/CMakeLists.txt) checks that.
set(QY_TEST_LABELS unit e2e qyjob office wine package sanitize corpus)
option(QY_REQUIRE_ALL_STAGES "Fail configure when a test stage cannot run" OFF)
option(QY_OFFICE_TESTS "Run the LibreOffice stage when its tools are found" ON)
option(QY_WINE_TESTS "Cross-build the Windows programs and test them under Wine when the tools are found" ON)

# Debian's python3 is the one its python3-* modules are for; a python3 of
# another installation earlier on PATH may not have them.
find_program(QY_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(QY_PYTHON NAMES python3)
find_package(GTest QUIET)
find_program(QY_SOFFICE soffice)
find_program(QY_PDFTOPPM pdftoppm)
find_program(QY_WINE wine)
find_program(QY_XVFB_RUN xvfb-run)
find_program(QY_XDOTOOL xdotool)
find_program(QY_LOCALEDEF localedef)
find_program(QY_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
find_program(QY_DPKG_SHLIBDEPS dpkg-shlibdeps)
# A tool named on the command line that is not there counts as missing
# (-DQY_SOFFICE=/none tries a machine without LibreOffice).
foreach(tool QY_PYTHON QY_SOFFICE QY_PDFTOPPM QY_WINE QY_XVFB_RUN QY_XDOTOOL QY_LOCALEDEF QY_MINGW_CXX
             QY_DPKG_SHLIBDEPS)
  if(${tool} AND NOT EXISTS "${${tool}}")
    set(${tool} "")
  endif()
endforeach()

set(QY_UNIT_MISSING "")
if(NOT GTest_FOUND)
  list(APPEND QY_UNIT_MISSING "GoogleTest")
endif()
if(QY_PYTHON)
  execute_process(COMMAND ${QY_PYTHON} -c "import openpyxl, xlsxwriter, PIL"
                  RESULT_VARIABLE qy_modules OUTPUT_QUIET ERROR_QUIET)
  if(NOT qy_modules EQUAL 0)
    list(APPEND QY_UNIT_MISSING "python3 openpyxl/xlsxwriter/PIL")
  endif()
else()
  list(APPEND QY_UNIT_MISSING "python3")
endif()

# What a stage built on the unit stage lacks: the unit stage's missing tools,
# then each of its own tools not found (QY_XVFB_RUN is named "xvfb_run").
function(qy_stage_missing out)
  set(missing "${QY_UNIT_MISSING}")
  foreach(tool ${ARGN})
    if(NOT ${tool})
      string(TOLOWER "${tool}" name)
      string(REPLACE "qy_" "" name "${name}")
      list(APPEND missing "${name}")
    endif()
  endforeach()
  set(${out} "${missing}" PARENT_SCOPE)
endfunction()
qy_stage_missing(QY_OFFICE_MISSING QY_SOFFICE QY_PDFTOPPM)
qy_stage_missing(QY_WINE_MISSING QY_WINE QY_XVFB_RUN QY_XDOTOOL QY_LOCALEDEF QY_MINGW_CXX)
set(QY_PACKAGE_MISSING "${QY_UNIT_MISSING}")
if(NOT QY_DPKG_SHLIBDEPS)
  list(APPEND QY_PACKAGE_MISSING "dpkg-shlibdeps")
endif()
if(NOT QY_OFFICE_TESTS)
  list(APPEND QY_OFFICE_MISSING "QY_OFFICE_TESTS=OFF")
endif()
if(NOT QY_WINE_TESTS)
  list(APPEND QY_WINE_MISSING "QY_WINE_TESTS=OFF")
endif()
# The Windows programs link the engine's libraries built for mingw-w64 by
# tools/windows_deps.sh: made once into its cache (a few minutes on a machine
# without it), then only looked up. Its prefix goes to the cross build
# (-DQY_MINGW_DEPS_PREFIX=... names one instead).
if(NOT QY_WINE_MISSING AND NOT QY_MINGW_DEPS_PREFIX)
  message(STATUS "Wine stage: the mingw-w64 libraries (tools/windows_deps.sh) ...")
  execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/tools/windows_deps.sh
                  OUTPUT_VARIABLE qy_deps_prefix ERROR_VARIABLE qy_deps_log RESULT_VARIABLE qy_deps_result
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(qy_deps_result EQUAL 0 AND IS_DIRECTORY "${qy_deps_prefix}")
    set(QY_MINGW_DEPS_PREFIX "${qy_deps_prefix}")
  else()
    string(REGEX REPLACE "\n$" "" qy_deps_log "${qy_deps_log}")
    string(REGEX MATCH "[^\n]*$" qy_deps_last "${qy_deps_log}")
    message(WARNING "tools/windows_deps.sh failed:\n${qy_deps_log}")
    list(APPEND QY_WINE_MISSING "mingw-w64 libraries: tools/windows_deps.sh failed (${qy_deps_last})")
  endif()
endif()

set(qy_summary "")
set(qy_unable "")
foreach(stage UNIT OFFICE WINE PACKAGE)
  string(TOLOWER "${stage}" name)
  if(QY_${stage}_MISSING)
    set(QY_STAGE_${stage} OFF)
    string(REPLACE ";" ", " why "${QY_${stage}_MISSING}")
    list(APPEND qy_summary "${name} OFF (${why})")
    list(APPEND qy_unable "${name}: ${why}")
  else()
    set(QY_STAGE_${stage} ON)
    list(APPEND qy_summary "${name} ON")
  endif()
endforeach()
# The sanitizer stage builds the unit stage again, so it needs what that needs.
if(QY_STAGE_UNIT)
  list(APPEND qy_summary "sanitize ON")
else()
  list(APPEND qy_summary "sanitize OFF (as unit)")
endif()
# The corpus stage is optional: it runs only on a folder named at configure time.
if(QY_STAGE_UNIT AND QY_CORPUS_DIR AND IS_DIRECTORY "${QY_CORPUS_DIR}")
  list(APPEND qy_summary "corpus ON")
elseif(NOT QY_CORPUS_DIR)
  list(APPEND qy_summary "corpus OFF (no QY_CORPUS_DIR)")
else()
  list(APPEND qy_summary "corpus OFF")
endif()
string(REPLACE ";" ", " qy_summary "${qy_summary}")
message(STATUS "Test stages: ${qy_summary}")
if(QY_REQUIRE_ALL_STAGES AND qy_unable)
  string(REPLACE ";" "; " qy_unable "${qy_unable}")
  message(FATAL_ERROR "Every test stage is required but some cannot run (${qy_unable}): "
                      "run 'bash tools/setup.sh test'")
endif()
