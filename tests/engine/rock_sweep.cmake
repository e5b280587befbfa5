# The sweep of starts over published rocks across the igneous range and three
# seeded draws of compositions between them, and their fractionation paths:
# one ctest entry per rock, pressure and buffer, and per batch of draws, so
# that -j spreads them. ORV_SWEEP_STRIDE thins it (the sanitizer pass sets it).
orv_add_gtest(rock_sweep_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/rock_sweep_test.cpp
  LIBS orv_engine LABELS engine-failures PER_TEST_PROCESS ENV ORV_TEST_CALC_MODE=1)
