orv_add_gtest(banner_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/banner_test.cpp LABELS banner)
if(TARGET banner_test)
  target_compile_definitions(banner_test PRIVATE ORV_EXE="$<TARGET_FILE:orventalis>")
  add_dependencies(banner_test orventalis)
endif()
orv_add_gtest(environment_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/environment_test.cpp
  LIBS orv_app LABELS banner PER_TEST_PROCESS)
