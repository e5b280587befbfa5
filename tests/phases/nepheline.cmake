# Nepheline solid solution, exercised through the nepheline row of the mode-1
# solid table.
orv_add_gtest(nepheline_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/nepheline_test.cpp
  LIBS orv_phases LABELS nepheline)
