orv_add_gtest(engine_run_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_run_test.cpp
  LIBS orv_engine LABELS engine-run)
# The runs share the engine's process-wide state: a second pass in shuffled
# order (its seed printed on failure) keeps the tests independent of order.
if(TARGET engine_run_test)
  add_test(NAME engine_run_test.shuffled COMMAND engine_run_test --gtest_shuffle --gtest_repeat=2)
  set_tests_properties(engine_run_test.shuffled PROPERTIES LABELS engine-run)
endif()
# The engine with the ordered-species liquid of mode 0.
orv_add_gtest(engine_mode0_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_mode0_test.cpp
  LIBS orv_engine LABELS engine-mode0 MODES 0)
