orv_add_gtest(single_calculation_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/single_calculation_test.cpp
  LIBS orv_app LABELS console)
if(TARGET single_calculation_test)
  target_compile_definitions(single_calculation_test PRIVATE ORV_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
endif()
