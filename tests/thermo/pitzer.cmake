orv_add_gtest(pitzer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pitzer_test.cpp
  LIBS orv_thermo LABELS pitzer)
