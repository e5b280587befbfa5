# Biotite through its row of the mode-1 solid table.
orv_add_gtest(biotite_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/biotite_test.cpp
  LIBS orv_phases LABELS biotite)
