# Spinel solid solution, exercised through the spinel row of the mode-1 solid
# table. The recalibration test runs in a process of its own: a parameter
# setter switches the ordering caches off for the rest of the process.
orv_add_gtest(spinel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/spinel_test.cpp
  LIBS orv_phases LABELS spinel)
orv_add_gtest(spinel_recalibration_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/spinel_recalibration_test.cpp
  LIBS orv_phases LABELS spinel)
