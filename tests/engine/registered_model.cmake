# A phase model registered by the test reaches the engine through its
# registration alone.
orv_add_gtest(registered_model_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/registered_model_test.cpp
  LIBS orv_engine LABELS seams)
