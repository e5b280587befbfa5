# The sweep of starts: one ctest entry per rock and buffer or join, so that
# -j spreads them. ORV_SWEEP_STRIDE thins it (the sanitizer pass sets it).
orv_add_gtest(start_sweep_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/start_sweep_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/experiment_runs.cpp LIBS orv_engine LABELS engine-failures PER_TEST_PROCESS
  ENV ORV_TEST_CALC_MODE=1)
