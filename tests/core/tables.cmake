orv_add_gtest(tables_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tables_test.cpp
  LIBS orv_core LABELS tables MODES 0 1 2 3 4)
