orv_add_gtest(formula_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/formula_test.cpp LIBS orv_core LABELS parser)
