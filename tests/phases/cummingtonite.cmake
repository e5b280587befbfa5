# Cummingtonite through its row of the mode-1 solid table.
orv_add_gtest(cummingtonite_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cummingtonite_test.cpp
  LIBS orv_phases LABELS cummingtonite)
