orv_add_gtest(frontend_robustness_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/frontend_robustness_test.cpp
  LIBS orv_app LABELS frontend-robustness)
if(TARGET frontend_robustness_test)
  target_compile_definitions(frontend_robustness_test PRIVATE ORV_EXE="$<TARGET_FILE:orventalis>"
    ORV_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
  add_dependencies(frontend_robustness_test orventalis)
endif()
