# The library under careless use: refusals, failures not reported as
# successes, the mode switch's messages, a search stopped by a signal. One
# process per case: each fixes its own calculation mode.
orv_add_gtest(api_robustness_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/robustness_test.cpp
  LIBS orv_api_objects LABELS api-robustness PER_TEST_PROCESS)
