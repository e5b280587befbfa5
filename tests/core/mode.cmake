orv_add_gtest(mode_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mode_test.cpp LIBS orv_core LABELS mode PER_TEST_PROCESS)
