orv_add_gtest(thermo_gibbs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gibbs_test.cpp
  LIBS orv_thermo LABELS gibbs)
