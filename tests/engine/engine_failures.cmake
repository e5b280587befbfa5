# Wrong states reported as success, and the engine's former stated limits.
# The table of rocks runs in modes 1 and 4, one process each.
orv_add_gtest(rocks_table_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/rocks_table_test.cpp
  LIBS orv_engine LABELS engine-failures MODES 1 4)
orv_add_gtest(engine_failures_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_failures_test.cpp
  LIBS orv_engine LABELS engine-failures MODES 1 3)
