# The engine with the volatile-bearing liquids: the calculation mode comes from
# ORVENTALIS_CALC_MODE, as in the console program, one process per mode.
orv_add_gtest(engine_volatiles_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_volatiles_test.cpp
  LIBS orv_app LABELS engine-volatiles MODES 4 ENV ORVENTALIS_CALC_MODE=ZARVOandCO2_H2O)
if(TARGET engine_volatiles_test)
  add_test(NAME engine_volatiles_test.mode3 COMMAND engine_volatiles_test)
  set_tests_properties(engine_volatiles_test.mode3 PROPERTIES LABELS engine-volatiles
    ENVIRONMENT "ORV_TEST_CALC_MODE=3;ORVENTALIS_CALC_MODE=ZARVOandCO2")
endif()
