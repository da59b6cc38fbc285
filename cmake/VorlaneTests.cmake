# Registers test programs with CTest: every GoogleTest case is a test of its
# own, labelled with the kind of build (native, asan, tsan, wine) and, for
# the host's programs, host.
#
#   ctest --preset native -R ItemRule         # one test or a few, by name
#   ctest --preset win32 -L wine -R Dialog    # a label, under Wine
#
# The cases are listed when CTest runs, not after every link: listing a
# Windows program starts Wine (CMAKE_CROSSCOMPILING_EMULATOR), which is slow.
include(GoogleTest)

if(WIN32)
  set(VORLANE_TEST_LABEL wine)
elseif(VORLANE_SANITIZE_THREAD)
  set(VORLANE_TEST_LABEL tsan)
elseif(VORLANE_SANITIZE)
  set(VORLANE_TEST_LABEL asan)
else()
  set(VORLANE_TEST_LABEL native)
endif()

# vorlane_register_tests(<target> [KIND <label>] [THREADED <suite prefix>...])
# In the ThreadSanitizer build only the suites named THREADED (prefixes of
# suite names) carry the tsan label; the others are registered unlabelled.
function(vorlane_register_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "KIND" "THREADED")
  if(VORLANE_SANITIZE_THREAD)
    if(NOT arg_THREADED)
      return()
    endif()
    list(JOIN arg_THREADED "*:" threaded)
    vorlane_discover_tests(${target} "${threaded}*" "tsan;${arg_KIND}")
    vorlane_discover_tests(${target} "-${threaded}*" "")
  else()
    vorlane_discover_tests(${target} "*" "${VORLANE_TEST_LABEL};${arg_KIND}")
  endif()
  # Under Wine each run ends the prefix's server (scripts/wine-run.sh), and
  # the host's cases share files beside their program: one at a time, also
  # under ctest -j.
  if(WIN32)
    set_property(TARGET ${target} PROPERTY VORLANE_TEST_PROPERTIES "RUN_SERIAL TRUE")
  elseif(arg_KIND STREQUAL "host")
    set_property(TARGET ${target} PROPERTY VORLANE_TEST_PROPERTIES "RESOURCE_LOCK ${target}_files")
  endif()
endfunction()

# The cases of <target> that <filter> selects, with <labels>.  The labels are
# set by a script of our own after discovery: a list does not survive the
# trip through gtest_discover_tests' PROPERTIES.
function(vorlane_discover_tests target filter labels)
  get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    set(dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  get_property(n TARGET ${target} PROPERTY VORLANE_DISCOVERY_COUNT)
  if(NOT n)
    set(n 0)
  endif()
  math(EXPR n "${n} + 1")
  set_property(TARGET ${target} PROPERTY VORLANE_DISCOVERY_COUNT ${n})
  set(list_var ${target}_cases_${n})
  gtest_discover_tests(${target} TEST_FILTER "${filter}" TEST_LIST ${list_var} NO_PRETTY_VALUES DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 300 WORKING_DIRECTORY ${dir})
  if(labels)
    # A program that lists no case, or was not built, becomes a failing
    # test with the labels: it would otherwise drop out of every run.
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels_${n}.cmake)
    file(GENERATE OUTPUT ${script} CONTENT "if(${list_var})
  set_tests_properties(\${${list_var}} PROPERTIES LABELS \"${labels}\" $<TARGET_PROPERTY:${target},VORLANE_TEST_PROPERTIES>)
elseif(EXISTS \"$<TARGET_FILE:${target}>\")
  add_test(${target}_LISTS_NO_CASES \"${CMAKE_COMMAND}\" -E false)
  set_tests_properties(${target}_LISTS_NO_CASES PROPERTIES LABELS \"${labels}\")
else()
  set_tests_properties(${target}_NOT_BUILT PROPERTIES LABELS \"${labels}\")
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()
