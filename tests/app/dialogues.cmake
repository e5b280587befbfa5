orv_add_gtest(dialogues_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogues_test.cpp LABELS dialogues)
if(TARGET dialogues_test)
  target_compile_definitions(dialogues_test PRIVATE ORV_EXE="$<TARGET_FILE:orventalis>"
    ORV_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
  add_dependencies(dialogues_test orventalis)
endif()
