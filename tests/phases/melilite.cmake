# Melilite solid solution, exercised through the melilite row of the mode-1
# solid table.
orv_add_gtest(melilite_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/melilite_test.cpp
  LIBS orv_phases LABELS melilite)
