# libFuzzer target for the problem-file reader (clang only):
#   cmake -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DORV_FUZZ=ON ...
# tools/fuzz.sh builds and runs it.
option(ORV_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(ORV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORV_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  # Coverage feedback from the reader and everything it calls.
  foreach(lib orv_app orv_io orv_core orv_thermo)
    if(TARGET ${lib})
      get_target_property(_type ${lib} TYPE)
      if(NOT _type STREQUAL "INTERFACE_LIBRARY")
        target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link,address)
      endif()
    endif()
  endforeach()
  add_executable(input_reader_fuzz ${CMAKE_CURRENT_LIST_DIR}/input_reader_fuzz.cpp)
  target_compile_options(input_reader_fuzz PRIVATE -fsanitize=fuzzer,address)
  target_link_options(input_reader_fuzz PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(input_reader_fuzz PRIVATE orv_app)
endif()
