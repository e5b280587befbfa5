# The calibration's constraint table (tools/calibration/constraints.tsv) run
# through the engine: the model against every published fact, the fitted part
# and the held-out part apart, each line asserted within its tolerance.
# calibration_fit_test checks the table itself; calibration_fit_test.harness
# runs the engine over the lines of mode 1 (the fit's), .harness.mode3 and
# .harness.mode4 over the volatile solubilities those modes calibrate;
# calibration_fit_test.faults sets plausible faults of the calibration and
# expects the published experiments' checks to show them.
set(_calibration_dir ${PROJECT_SOURCE_DIR}/tools/calibration)
set(_runs ${CMAKE_CURRENT_LIST_DIR}/experiment_runs.cpp ${CMAKE_CURRENT_LIST_DIR}/constraint_table.cpp)
orv_add_gtest(calibration_fit_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/calibration_fit_test.cpp ${_runs}
  ${CMAKE_CURRENT_LIST_DIR}/published_experiments.cpp LIBS orv_engine LABELS calibration-fit)
if(TARGET calibration_fit_test)
  target_compile_definitions(calibration_fit_test PRIVATE ORV_CALIBRATION_DIR="${_calibration_dir}")
  # One executable, several entries: the table's own checks, and the harness
  # once per calculation mode.
  set_tests_properties(calibration_fit_test PROPERTIES
    ENVIRONMENT "GTEST_FILTER=CalibrationTable.*")
  add_test(NAME calibration_fit_test.harness COMMAND calibration_fit_test --gtest_filter=CalibrationFit.*)
  set_tests_properties(calibration_fit_test.harness PROPERTIES LABELS calibration-fit TIMEOUT 900)
  # Plausible faults of the calibration against the published experiments.
  add_test(NAME calibration_fit_test.faults COMMAND calibration_fit_test --gtest_filter=CalibrationFaults.*)
  set_tests_properties(calibration_fit_test.faults PROPERTIES LABELS calibration-fit TIMEOUT 900)
  foreach(m 3 4)
    add_test(NAME calibration_fit_test.harness.mode${m} COMMAND calibration_fit_test
      --gtest_filter=CalibrationFit.EveryLineWithinItsTolerance)
    set_tests_properties(calibration_fit_test.harness.mode${m} PROPERTIES LABELS calibration-fit TIMEOUT 900
      ENVIRONMENT "ORV_TEST_CALC_MODE=${m}")
  endforeach()

  # The driver of tools/calibration/fit.py: the table with trial values.
  add_executable(calibration_fit_driver ${CMAKE_CURRENT_LIST_DIR}/calibration_fit_driver.cpp ${_runs})
  target_link_libraries(calibration_fit_driver PRIVATE orv_engine orv_test_support GTest::gtest)
  target_compile_options(calibration_fit_driver PRIVATE -Wno-dangling-else)
endif()
