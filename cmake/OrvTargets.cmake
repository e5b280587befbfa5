# orv_add_subsystem(<folder> <deps>...)
# Builds orv_<folder> from every source in <folder>/ and its subfolders (phases/
# keeps its shared calculi in common/ and its models in models/). A folder
# without sources yet still gives a target (an interface library), so
# dependants link uniformly.
function(orv_add_subsystem folder)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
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
#               [MODES <calc modes>...] [PER_TEST_PROCESS] [OWN_MAIN] [ENV <k=v>...])
# One executable per test file group. The calculation mode is fixed once per
# process, so: with MODES the executable is registered once per mode, with
# ORV_TEST_CALC_MODE set; with PER_TEST_PROCESS every test case runs in a
# process of its own.
function(orv_add_gtest name)
  cmake_parse_arguments(T "OWN_MAIN;PER_TEST_PROCESS" "" "SOURCES;LIBS;LABELS;MODES;ENV" ${ARGN})
  foreach(src ${T_SOURCES})
    if(NOT EXISTS ${src})
      message(WARNING "test ${name} skipped: ${src} does not exist")
      return()
    endif()
  endforeach()
  add_executable(${name} ${T_SOURCES})
  # GoogleTest's assertion macros expand to if/else.
  target_compile_options(${name} PRIVATE -Wno-dangling-else)
  if(T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE ${T_LIBS} orv_test_support GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} orv_test_support GTest::gtest GTest::gtest_main)
  endif()
  if(T_PER_TEST_PROCESS)
    gtest_discover_tests(${name} TEST_PREFIX "${name}." PROPERTIES LABELS "${T_LABELS}"
      ENVIRONMENT "${T_ENV}" DISCOVERY_TIMEOUT 30)
  elseif(T_MODES)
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
