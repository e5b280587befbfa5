orv_add_gtest(startup_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp
  LIBS orv_core LABELS startup MODES 0 1 2 3 4)
