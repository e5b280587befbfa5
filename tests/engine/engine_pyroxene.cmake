# The engine with the pyroxene models: saturation, the pyroxene affinity
# estimator, unmixing of two pyroxenes and the subsolidus norm (mode 1).
orv_add_gtest(engine_pyroxene_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_pyroxene_test.cpp
  LIBS orv_engine LABELS engine-pyroxene MODES 1)
