# Olivine solid solution and the solid-phase operation contract, both exercised
# through the olivine row of the mode-1 solid table.
orv_add_gtest(olivine_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/olivine_test.cpp
  LIBS orv_phases LABELS olivine)
orv_add_gtest(phase_contract_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/contract_test.cpp
  LIBS orv_phases LABELS contract)
