orv_add_gtest(fluid_phase_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fluid_phase_test.cpp
  LIBS orv_thermo LABELS fluidphase)
