orv_add_gtest(mthread_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mthread_test.cpp
  LIBS orv_core GSL::gsl LABELS mthread)
orv_add_gtest(mthread_keys_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mthread_keys_test.cpp
  LIBS orv_core GSL::gsl LABELS mthread)
