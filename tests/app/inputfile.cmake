orv_add_gtest(input_file_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_file_test.cpp
  LIBS orv_app LABELS inputfile MODES 1 2 3 4)
