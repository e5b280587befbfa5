orv_add_gtest(thermo_albite_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/albite_test.cpp
  LIBS orv_thermo LABELS albite)
