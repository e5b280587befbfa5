# The solid solutions without internal ordering, each exercised through its
# rows of the solid tables, with values pinned by reference/closed_form_models.py.
orv_add_gtest(feldspar_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/feldspar_test.cpp
  LIBS orv_phases LABELS feldspar)
orv_add_gtest(garnet_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/garnet_test.cpp
  LIBS orv_phases LABELS garnet)
orv_add_gtest(leucite_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/leucite_test.cpp
  LIBS orv_phases LABELS leucite)
orv_add_gtest(kalsilite_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/kalsilite_test.cpp
  LIBS orv_phases LABELS kalsilite)
orv_add_gtest(alloy_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/alloy_test.cpp
  LIBS orv_phases LABELS alloy)
