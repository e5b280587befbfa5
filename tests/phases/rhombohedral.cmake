# The two rhombohedral oxide models: the four-end-member one of mode 2 (rhm4)
# and the five-end-member one of modes 0, 1, 3 and 4 (rhm), each through its
# rhm-oxide row; one process per mode. The recalibration tests run a process
# per test: a parameter setter switches the ordering caches off for good.
orv_add_gtest(rhombohedral_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/rhombohedral_test.cpp
  LIBS orv_phases LABELS rhm4 MODES 2)
orv_add_gtest(rhomsvandelo_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/rhomsvandelo_test.cpp
  LIBS orv_phases LABELS rhm MODES 0 1 3 4)
orv_add_gtest(rhomsvandelo_recalibration_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rhomsvandelo_recalibration_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/rhomsvandelo_setters.c
  LIBS orv_phases LABELS rhm PER_TEST_PROCESS ENV ORV_TEST_CALC_MODE=1)
