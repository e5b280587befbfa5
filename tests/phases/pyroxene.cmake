# Pyroxenes: the shared model and its ordering solve (pyroxene), the two phases
# through their rows of the mode-1 solid table (cpx, opx) and the structure
# classifiers (pyxclass).
orv_add_gtest(pyroxene_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pyroxene_test.cpp
  LIBS orv_phases LABELS pyroxene)
orv_add_gtest(clinopyroxene_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/clinopyroxene_test.cpp
  LIBS orv_phases LABELS cpx)
orv_add_gtest(orthopyroxene_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/orthopyroxene_test.cpp
  LIBS orv_phases LABELS opx)
orv_add_gtest(pyroxene_class_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pyroxene_class_test.cpp
  LIBS orv_phases LABELS pyxclass)
