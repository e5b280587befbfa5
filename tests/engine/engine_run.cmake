orv_add_gtest(engine_run_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_run_test.cpp
  LIBS orv_engine LABELS engine-run)
