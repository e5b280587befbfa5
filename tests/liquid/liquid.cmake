# The regular-solution liquid (modes 1 and 2) and the liquid interface.
orv_add_gtest(liquid_v34_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/liquid_v34_test.cpp ${CMAKE_CURRENT_LIST_DIR}/liquid_mixing_test.cpp
  LIBS orv_liquid LABELS liquid MODES 1 2)
orv_add_gtest(liquid_dispatch_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/liquid_dispatch_test.cpp
  LIBS orv_liquid LABELS liqdispatch MODES 0 1 2 3 4)
# The ordered-species liquid: its Taylor coefficients and cache file, and the
# liquid through the public functions, in mode 0 and, as the volatile-bearing
# liquids, in modes 3 and 4 (one process each).
orv_add_gtest(ordered_liquid_taylor_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ordered_liquid_taylor_test.cpp
  LIBS orv_liquid LABELS taylor MODES 0)
orv_add_gtest(ordered_liquid_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ordered_liquid_test.cpp ${CMAKE_CURRENT_LIST_DIR}/volatile_liquid_test.cpp
  LIBS orv_liquid LABELS liquid0 MODES 0)
foreach(t ordered_liquid_taylor_test ordered_liquid_test)
  if(TARGET ${t})
    foreach(m 3 4)
      add_test(NAME ${t}.mode${m} COMMAND ${t})
      set_tests_properties(${t}.mode${m} PROPERTIES LABELS liquid-co2 ENVIRONMENT "ORV_TEST_CALC_MODE=${m}")
    endforeach()
  endif()
endforeach()
