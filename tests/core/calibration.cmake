# Calibration data of the model tables: coverage, provenance, exact quoted rows,
# transcription against source excerpts (tests/core/data), finite and sane
# properties of every row in every mode, and the liquid interaction tables.
orv_add_gtest(calibration_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/calibration_test.cpp
  LIBS orv_core orv_thermo orv_liquid LABELS calibration MODES 0 1 2 3 4)
if(TARGET calibration_test)
  target_compile_definitions(calibration_test PRIVATE
    ORV_CALIBRATION_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
endif()
