# Equilibria of silica-undersaturated and Ca-Al-rich melts with the feldspathoid,
# melilite and orthorhombic oxide models, in the default calculation mode.
orv_add_gtest(engine_alkaline_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_alkaline_test.cpp
  LIBS orv_engine LABELS engine-alkaline MODES 1)
