orv_add_gtest(fractionation_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fractionation_test.cpp
  LIBS orv_app LABELS paths MODES 1 2)
# Every end of an engine run that is no success leaves the system as the run
# found it.
orv_add_gtest(run_state_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_state_test.cpp
  LIBS orv_app LABELS paths MODES 1)
