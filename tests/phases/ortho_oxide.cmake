# Orthorhombic oxide solid solution, exercised through the ortho-oxide row of
# the mode-1 solid table.
orv_add_gtest(ortho_oxide_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ortho_oxide_test.cpp
  LIBS orv_phases LABELS orthooxide)
