orv_add_gtest(zarvo_linalg_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/zarvo_linalg_test.cpp
  LIBS orv_core GSL::gsl LABELS zlu)
