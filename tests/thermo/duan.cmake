orv_add_gtest(duan_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/duan_test.cpp
  LIBS orv_thermo LABELS duan)
