orv_add_gtest(console_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_test.cpp LABELS console)
if(TARGET console_test)
  target_compile_definitions(console_test PRIVATE ORV_EXE="$<TARGET_FILE:orventalis>"
    ORV_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
  add_dependencies(console_test orventalis)
endif()
orv_add_gtest(menu_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/menu_test.cpp LIBS orv_app LABELS console)
orv_add_gtest(report_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/report_test.cpp LIBS orv_app LABELS console)
# What the README's commands build (a script: no program is built or run).
add_test(NAME build_scripts_test COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/build_scripts_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(build_scripts_test PROPERTIES LABELS console)
