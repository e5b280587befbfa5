orv_add_gtest(state_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/state_test.cpp LIBS orv_core LABELS state)
