orv_add_gtest(water_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/water_test.cpp
  LIBS orv_thermo LABELS water)
