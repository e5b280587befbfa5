# Clino- and orthoamphibole through their rows of the mode-1 solid table.
orv_add_gtest(amphibole_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/amphibole_test.cpp
  LIBS orv_phases LABELS amphibole)
