orv_add_gtest(path_execution_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/path_execution_test.cpp
  LIBS orv_app LABELS paths MODES 1)
if(TARGET path_execution_test)
  target_compile_definitions(path_execution_test PRIVATE ORV_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
endif()
# The example's equilibrium line spends its engine calls evenly over its points.
orv_add_gtest(path_speed_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/path_speed_test.cpp
  LIBS orv_app LABELS engine-speed MODES 1)
if(TARGET path_speed_test)
  target_compile_definitions(path_speed_test PRIVATE ORV_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
endif()
