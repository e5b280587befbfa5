# Olivine and spinel against values computed apart from their code
# (tests/phases/pinned_values.py prints them).
orv_add_gtest(pinned_values_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pinned_values_test.cpp
  LIBS orv_phases LABELS seams)
