# The engine at phase boundaries: the liquid that vanishes, liquids that
# split, compositions at the edge of the liquid's space, conditions outside
# the range, and the mass balance of buffered paths and of removed material.
orv_add_gtest(boundaries_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/boundaries_test.cpp
  LIBS orv_app LABELS engine-boundaries)
if(TARGET boundaries_test)
  target_compile_definitions(boundaries_test PRIVATE ORV_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
endif()
