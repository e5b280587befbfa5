orv_add_gtest(startup_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp
  LIBS orv_core LABELS startup MODES 0 1 2 3 4)
# Mode 0's start-up steps that need the evaluator and the ordered liquid.
orv_add_gtest(startup0_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup0_test.cpp
  LIBS orv_liquid LABELS startup0 MODES 0)
