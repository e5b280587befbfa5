orv_add_gtest(console_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_test.cpp LABELS console)
if(TARGET console_test)
  target_compile_definitions(console_test PRIVATE ORV_EXE="$<TARGET_FILE:orventalis>"
    ORV_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
  add_dependencies(console_test orventalis)
endif()
orv_add_gtest(menu_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/menu_test.cpp LIBS orv_app LABELS console)
orv_add_gtest(report_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/report_test.cpp LIBS orv_app LABELS console)
