# Feldspars (and garnet) in whole runs of the engine, with the affinity
# estimators, the solid unmixing test and the subsolidus norm.
orv_add_gtest(engine_feldspar_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_feldspar_test.cpp
  LIBS orv_engine LABELS engine-feldspar)
