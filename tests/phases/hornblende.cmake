# Hornblende through its row of the mode-1 solid table.
orv_add_gtest(hornblende_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/hornblende_test.cpp
  LIBS orv_phases LABELS hornblende)
