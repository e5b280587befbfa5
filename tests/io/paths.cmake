orv_add_gtest(summary_tables_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/summary_tables_test.cpp
  LIBS orv_io LABELS paths MODES 1 2)
