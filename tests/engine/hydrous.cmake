# Wet dacite and rhyolite at 2 kbar through the engine (mode 1): hornblende and
# biotite crystallise.
orv_add_gtest(engine_hydrous_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/hydrous_test.cpp
  LIBS orv_engine LABELS engine-hydrous)
