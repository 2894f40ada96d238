# sarvik_add_qt_test(TARGET [ENVIRONMENT env...] [LABELS labels...]): makes each test function of
# the QtTest program TARGET a CTest entry of its own, named TARGET.function, so that
# `ctest -R function` runs one. The functions are listed by the program itself (-functions) after
# every build, as gtest_discover_tests does for GoogleTest.
set(SARVIK_QT_TEST_LISTER ${CMAKE_CURRENT_LIST_DIR}/list_qt_tests.cmake)

function(sarvik_add_qt_test target)
  cmake_parse_arguments(arg "" "TIMEOUT" "ENVIRONMENT;LABELS" ${ARGN})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_entries.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env ${arg_ENVIRONMENT}
            ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${target}
            "-DENVIRONMENT=${arg_ENVIRONMENT}" "-DLABELS=${arg_LABELS}" -DTIMEOUT=${arg_TIMEOUT}
            -DOUTPUT=${list_file} -P ${SARVIK_QT_TEST_LISTER}
    BYPRODUCTS ${list_file}
    VERBATIM)
  # Before the first build there is nothing to list; one entry then says so.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${include_file}
       "if(EXISTS \"${list_file}\")\n  include(\"${list_file}\")\nelse()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
