# The installed library as the imported target orventalis::orventalis (its
# header directory included); the library needs nothing further at link time.
include("${CMAKE_CURRENT_LIST_DIR}/orventalisTargets.cmake")
