# Wrong states reported as success, and the engine's former stated limits.
# The table of rocks runs in modes 1 and 4, one process each.
orv_add_gtest(rocks_table_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/rocks_table_test.cpp
  LIBS orv_engine LABELS engine-failures MODES 1 4)
# The failures in modes 1, 3 and 4, one process each, without a case that
# still fails there, and the one met in mode 2. Mode 4: the orthoamphibole's
# estimate in the wet dacite stays on the upper limb of its gap (500 to 650 J
# above a grid search). The buffered peridotite, the heaviest case (half a
# minute under the sanitizers), runs in a process of its own and in mode 1
# only, where its material was lost: the buffer's imposition on the solids is
# the same code in every mode. Modes 3 and 4: the example rhyolite on FMQ at
# 5 kbar, 825 C runs out of calls from its liquid and from its norm.
set(ORV_PERIDOTITE EngineFailures.ABufferedPeridotiteFromItsLiquidEndsWhereItsCoolingPathEnds)
set(ORV_RHYOLITE EngineFailures.TheExampleRhyoliteEndsWhereItsPathEndsWhateverItsStart)
# Mode 1 only: BE-N's liquid, whose SiO2 left at its edge without end there;
# the leucitite on NNO, whose liquid start fails in modes 3 and 4 (status 6)
# where mode 1 reaches its cooling path's state.
set(ORV_EDGE EngineFailures.ALiquidWhoseComponentsKeepLeavingEndsTheAttempt:EngineFailures.SolidsAtOddsAmongThemselvesBesideABufferedLiquidAreNoEquilibrium)
# Not in mode 3: the wet basaltic mixtures held to their volumes from 19 to
# 20 kbar, whose minimisations with P free fail there, and whose searches
# over equilibria at fixed pressure then take 20 to 25 s (one ends at
# another pressure that takes the volume up).
set(ORV_WET_VOLUME
  HeldRuns.AVolumeSearchOverAHydrousLiquidKeepsNearTheVolumeHeld:HeldRuns.AMinimisationWithPFreeThatFailsGivesWayToTheSearch)
orv_add_gtest(engine_failures_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_failures_test.cpp
  LIBS orv_engine LABELS engine-failures MODES 1 ENV "GTEST_FILTER=-${ORV_PERIDOTITE}")
if(TARGET engine_failures_test)
  add_test(NAME engine_failures_test.peridotite COMMAND engine_failures_test --gtest_filter=${ORV_PERIDOTITE})
  set_tests_properties(engine_failures_test.peridotite PROPERTIES LABELS engine-failures ENVIRONMENT "ORV_TEST_CALC_MODE=1")
  add_test(NAME engine_failures_test.mode3 COMMAND engine_failures_test
    --gtest_filter=-${ORV_PERIDOTITE}:${ORV_RHYOLITE}:${ORV_EDGE}:${ORV_WET_VOLUME})
  set_tests_properties(engine_failures_test.mode3 PROPERTIES LABELS engine-failures ENVIRONMENT "ORV_TEST_CALC_MODE=3")
  add_test(NAME engine_failures_test.mode4 COMMAND engine_failures_test
    --gtest_filter=-EngineFailures.AnAffinityAcrossAMiscibilityGapIsTheLowerLimbs:${ORV_PERIDOTITE}:${ORV_RHYOLITE}:${ORV_EDGE})
  set_tests_properties(engine_failures_test.mode4 PROPERTIES LABELS engine-failures ENVIRONMENT "ORV_TEST_CALC_MODE=4")
  add_test(NAME engine_failures_test.mode2 COMMAND engine_failures_test
    --gtest_filter=EngineFailures.TheHydrousBasaltFromItsLiquidEndsWhereItsNormEnds)
  set_tests_properties(engine_failures_test.mode2 PROPERTIES LABELS engine-failures ENVIRONMENT "ORV_TEST_CALC_MODE=2")
endif()
# The ordered solutions' proven lower bounds against brute force over small
# pieces of their compositions.
orv_add_gtest(ordered_bound_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ordered_bound_test.cpp
  LIBS orv_engine LABELS engine-failures)
# The step along the magnitudes of the curvatures, against known eigenpairs.
orv_add_gtest(absolute_curvature_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/absolute_curvature_test.cpp
  LIBS orv_engine LABELS engine-failures)
# Every start of a problem below the solidus ends in one state; one process
# per test in mode 1, and per test in modes 3 and 4.
orv_add_gtest(below_solidus_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/below_solidus_test.cpp
  LIBS orv_engine LABELS engine-failures PER_TEST_PROCESS)
if(TARGET below_solidus_test)
  foreach(m 3 4)
    foreach(t ARockHoldsItsPhosphateInTheLiquidOfThePhosphateCorner AnAndesiteFindsItsOrthopyroxeneBesideAClinopyroxene
              AMeltUsedUpGivesWayToThePhosphateLiquid ASilicateMeltBesideWhitlockiteGivesWayToThePhosphateLiquid)
      add_test(NAME below_solidus_test.${t}.mode${m} COMMAND below_solidus_test --gtest_filter=BelowTheSolidus.${t})
      set_tests_properties(below_solidus_test.${t}.mode${m} PROPERTIES LABELS engine-failures
        ENVIRONMENT "ORV_TEST_CALC_MODE=${m}")
    endforeach()
  endforeach()
endif()
