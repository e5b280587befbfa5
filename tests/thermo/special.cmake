orv_add_gtest(special_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/special_test.cpp
  LIBS orv_thermo LABELS special MODES 0 1 2 3 4)
