orv_add_gtest(engine_model_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_model_test.cpp
  LIBS orv_engine LABELS engine-model)
orv_add_gtest(subsolidus_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/subsolidus_test.cpp
  LIBS orv_engine LABELS subsolidus)
orv_add_gtest(totals_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/totals_test.cpp
  LIBS orv_engine LABELS totals)
# The projection's reflections against the general Householder routines.
orv_add_gtest(projection_reflections_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/projection_reflections_test.cpp
  LIBS orv_engine LABELS engine-model)
orv_add_gtest(engine_bookkeeping_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/bookkeeping_test.cpp
  LIBS orv_engine LABELS engine-model)
orv_add_gtest(engine_oxides_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_oxides_test.cpp
  LIBS orv_engine LABELS engine-oxides)
# Published melting experiments against the model (prints the comparison).
orv_add_gtest(experiments_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/experiments_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/experiment_runs.cpp ${CMAKE_CURRENT_LIST_DIR}/published_experiments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/constraint_table.cpp LIBS orv_engine LABELS experiments)
if(TARGET experiments_test)
  target_compile_definitions(experiments_test PRIVATE ORV_CALIBRATION_DIR="${PROJECT_SOURCE_DIR}/tools/calibration")
endif()
# The least-squares affinity estimator against a grid search over the
# compositions and against the pyroxene estimator.
orv_add_gtest(saturation_estimate_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/saturation_estimate_test.cpp
  LIBS orv_engine LABELS engine-saturation)
# Starting guesses from the subsolidus norm, and whole runs started from them.
orv_add_gtest(norm_start_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/norm_start_test.cpp
  LIBS orv_engine LABELS engine-norm)
# The screen before the full affinity estimate against full estimates.
orv_add_gtest(saturation_screen_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/saturation_screen_test.cpp
  LIBS orv_engine LABELS engine-saturation)
# The mark of a released buffer lasts for the run that released it: a later
# closed run holds its iron by its split and brings no buffer back.
orv_add_gtest(released_buffer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/released_buffer_test.cpp
  LIBS orv_engine LABELS engine-saturation)
# A success promises that no phase lies below the plane of its assemblage:
# measured apart from the engine, and the starts where the searches once
# missed a composition below it.
orv_add_gtest(stability_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/stability_test.cpp
  LIBS orv_engine LABELS engine-saturation)
# The test of stability's descent: the gradient and curvature of the
# distance it minimises, and its minima against a minimisation of the test's.
orv_add_gtest(descent_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/descent_test.cpp
  LIBS orv_engine LABELS engine-saturation)
orv_add_gtest(descent_speed_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/descent_speed_test.cpp
  LIBS orv_engine LABELS engine-speed)
# The levellings of a run value each composition once.
orv_add_gtest(levelling_speed_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/levelling_speed_test.cpp
  LIBS orv_engine LABELS engine-speed)
# The liquid's basins under the limit on liquids: one answer from every
# start, and a success that says what it passed.
# The starts whose trials went over or came back with solids the run never
# held, and the fractionating step whose trial failed, were met in mode 2:
# they run there, in a process of their own.
set(ORV_ROAD LiquidBasins.TheLiquidAndNormStartsEndInOneStateWhereTheirTrialsWentOver:LiquidBasins.TheLiquidAndNormStartsEndInTheLowerStateOfOtherSolids:LiquidBasins.ALastTrialThatFailsAfterComingBackCountsAsTried:BasinsAlongAPath.AFractionatingStepEndsWhereTheLiquidStartAtItsBulkEnds)
# The carbonated liquids were met in mode 3, with CO2 in the rock.
set(ORV_CARBONATED LiquidBasins.TheLiquidStartLevelsACarbonatedLiquidTheModelAdmits:LiquidBasins.TheLiquidsTestReachesACarbonatiteBeyondItsComponents:LiquidBasins.ABasinWhoseLastAttemptLostItsLiquidIsNotCountedTried:BasinsAlongAPath.AStepAfterACarbonatedLiquidStarts)
orv_add_gtest(liquid_basins_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/liquid_basins_test.cpp
  LIBS orv_engine LABELS engine-saturation ENV "GTEST_FILTER=-${ORV_ROAD}:${ORV_CARBONATED}")
if(TARGET liquid_basins_test)
  add_test(NAME liquid_basins_test.mode2 COMMAND liquid_basins_test --gtest_filter=${ORV_ROAD})
  set_tests_properties(liquid_basins_test.mode2 PROPERTIES LABELS engine-saturation ENVIRONMENT "ORV_TEST_CALC_MODE=2")
  add_test(NAME liquid_basins_test.mode3 COMMAND liquid_basins_test --gtest_filter=${ORV_CARBONATED})
  set_tests_properties(liquid_basins_test.mode3 PROPERTIES LABELS engine-saturation ENVIRONMENT "ORV_TEST_CALC_MODE=3")
endif()
# The levelling's plane and the amounts it levels; .guest: the levelling
# as a guest in a host that uses GLPK itself.
orv_add_gtest(levelling_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/levelling_test.cpp
  LIBS orv_engine LABELS engine-saturation)
if(TARGET levelling_test)
  set_tests_properties(levelling_test PROPERTIES ENVIRONMENT "GTEST_FILTER=-LevellingGuest.*")
  add_test(NAME levelling_test.guest COMMAND levelling_test --gtest_filter=LevellingGuest.*)
  set_tests_properties(levelling_test.guest PROPERTIES LABELS "engine-saturation;api-robustness")
endif()
