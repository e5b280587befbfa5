# The example problems from their files: every start ends in one state.
orv_add_gtest(example_starts_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/example_starts_test.cpp
  LIBS orv_app LABELS engine-failures)
if(TARGET example_starts_test)
  target_compile_definitions(example_starts_test PRIVATE ORV_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
endif()
