# orv_add_subsystem(<folder> <deps>...)
# Builds orv_<folder> from every source in <folder>/. A folder without sources
# yet still gives a target (an interface library), so dependants link uniformly.
function(orv_add_subsystem folder)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(_srcs)
    add_library(orv_${folder} STATIC ${_srcs})
    target_include_directories(orv_${folder} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(orv_${folder} PUBLIC ${ARGN})
  else()
    add_library(orv_${folder} INTERFACE)
    target_include_directories(orv_${folder} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(orv_${folder} INTERFACE ${ARGN})
  endif()
endfunction()

# orv_add_gtest(<name> SOURCES <files>... LIBS <libs>... LABELS <labels>...
#               [MODES <calc modes>...] [MAIN])
# One executable per test file group. With MODES, the executable is registered
# once per calculation mode, each run in its own process (the mode is fixed
# once per process), with ORV_TEST_CALC_MODE set for the test's main().
function(orv_add_gtest name)
  cmake_parse_arguments(T "OWN_MAIN" "" "SOURCES;LIBS;LABELS;MODES;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE ${T_LIBS} orv_test_support GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} orv_test_support GTest::gtest GTest::gtest_main)
  endif()
  if(T_MODES)
    foreach(m ${T_MODES})
      add_test(NAME ${name}.mode${m} COMMAND ${name})
      set_tests_properties(${name}.mode${m} PROPERTIES LABELS "${T_LABELS}"
        ENVIRONMENT "ORV_TEST_CALC_MODE=${m};${T_ENV}")
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    if(T_ENV)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENV}")
    endif()
  endif()
endfunction()
