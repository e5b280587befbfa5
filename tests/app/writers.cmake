orv_add_gtest(writers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/writers_test.cpp
  LIBS orv_app LABELS writers MODES 1 2)
