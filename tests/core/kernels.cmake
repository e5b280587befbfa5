# Numerical kernels: Householder least squares, minimisers, offset arrays,
# SVD and simplex, fitting and sorting. GSL serves as the independent reference.
orv_add_gtest(orv_kernels_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernels_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/kernels_linear_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/kernels_minimisers_test.cpp
  LIBS orv_core GSL::gsl
  LABELS kernels)
