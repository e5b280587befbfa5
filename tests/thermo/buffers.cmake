orv_add_gtest(thermo_buffers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/buffers_test.cpp
  LIBS orv_thermo LABELS buffers)
