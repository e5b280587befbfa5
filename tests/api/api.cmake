# The library as hosts use it: installed by `cmake --install`, then a C host
# and a Fortran host built against the installed header and library and run,
# each in a directory of its own; the Fortran host must give the C host's
# results byte for byte. The C host takes its flags from the installed
# pkg-config file, and a second C host finds the library by its installed
# CMake package. Labels api and api-fortran.
include(GNUInstallDirs)

set(_api_prefix ${CMAKE_BINARY_DIR}/api-install)
set(_api_hosts ${CMAKE_BINARY_DIR}/api-hosts)
set(_api_lib ${_api_prefix}/${CMAKE_INSTALL_LIBDIR})
file(MAKE_DIRECTORY ${_api_hosts}/c-run ${_api_hosts}/fortran-run)
# A host of an instrumented library is instrumented too (its runtime must load first).
set(_api_host_flags -O1 -g)
if(ORV_SANITIZE)
  list(APPEND _api_host_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
endif()
set(_api_host_link -L${_api_lib} -lorventalis -Wl,-rpath,${_api_lib})

add_test(NAME api.install
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${_api_prefix})
set_tests_properties(api.install PROPERTIES LABELS "api;api-fortran" FIXTURES_SETUP api_installed)

# The build line of the README: compiler and linker flags from pkg-config, the
# run-time path from its libdir.
list(JOIN _api_host_flags " " _api_host_flags_text)
add_test(NAME api.c_host.build
  COMMAND sh -c "\"$0\" -std=c11 -Wall -Wextra -Werror ${_api_host_flags_text} \"$1\" -o \"$2\" \
$(\"$3\" --cflags --libs orventalis) -Wl,-rpath,$(\"$3\" --variable=libdir orventalis) -lm"
          ${CMAKE_C_COMPILER} ${CMAKE_CURRENT_LIST_DIR}/c_host.c ${_api_hosts}/c_host ${PKG_CONFIG_EXECUTABLE})
set_tests_properties(api.c_host.build PROPERTIES LABELS "api;api-fortran"
  ENVIRONMENT "PKG_CONFIG_PATH=${_api_lib}/pkgconfig"
  FIXTURES_REQUIRED api_installed FIXTURES_SETUP api_c_host)
add_test(NAME api.c_host COMMAND ${_api_hosts}/c_host WORKING_DIRECTORY ${_api_hosts}/c-run)
set_tests_properties(api.c_host PROPERTIES LABELS "api;api-fortran"
  FIXTURES_REQUIRED api_c_host FIXTURES_SETUP api_c_results)

add_test(NAME api.cmake_host
  COMMAND ${CMAKE_CTEST_COMMAND} --build-and-test ${CMAKE_CURRENT_LIST_DIR}/cmake_host ${_api_hosts}/cmake-host
          --build-generator ${CMAKE_GENERATOR} --build-noclean
          --build-options -DCMAKE_PREFIX_PATH=${_api_prefix} -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
                          "-DCMAKE_C_FLAGS=${_api_host_flags_text}"
          --test-command ${_api_hosts}/cmake-host/cmake_host)
set_tests_properties(api.cmake_host PROPERTIES LABELS api FIXTURES_REQUIRED api_installed)

find_program(ORV_GFORTRAN gfortran)
if(ORV_GFORTRAN)
  add_test(NAME api.fortran_host.build
    COMMAND ${ORV_GFORTRAN} -std=f2008 -Wall -Werror ${_api_host_flags} ${CMAKE_CURRENT_LIST_DIR}/fortran_host.f90
            -J ${_api_hosts} -o ${_api_hosts}/fortran_host ${_api_host_link})
  set_tests_properties(api.fortran_host.build PROPERTIES LABELS api-fortran
    FIXTURES_REQUIRED api_installed FIXTURES_SETUP api_fortran_host)
  add_test(NAME api.fortran_host COMMAND ${_api_hosts}/fortran_host WORKING_DIRECTORY ${_api_hosts}/fortran-run)
  set_tests_properties(api.fortran_host PROPERTIES LABELS api-fortran
    FIXTURES_REQUIRED api_fortran_host FIXTURES_SETUP api_fortran_results)
  add_test(NAME api.fortran_matches_c
    COMMAND ${CMAKE_COMMAND} -E compare_files ${_api_hosts}/c-run/node-results.bin
            ${_api_hosts}/fortran-run/node-results.bin)
  set_tests_properties(api.fortran_matches_c PROPERTIES LABELS api-fortran
    FIXTURES_REQUIRED "api_c_results;api_fortran_results")
else()
  message(WARNING "gfortran not found: the api-fortran tests are not registered")
endif()

# Behind the interface: faults injected into a guarded call.
orv_add_gtest(api_guard_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/guard_test.cpp
  LIBS orv_api_objects LABELS api)
orv_add_gtest(api_node_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/node_test.cpp
  LIBS orv_api_objects LABELS api)
orv_add_gtest(api_mode_change_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/mode_change_test.cpp
  LIBS orv_api_objects LABELS api PER_TEST_PROCESS)
