# The solid solutions without internal ordering, each exercised through its
# rows of the solid tables, with values pinned by reference/closed_form_models.py.
orv_add_gtest(feldspar_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/feldspar_test.cpp
  LIBS orv_phases LABELS feldspar)
