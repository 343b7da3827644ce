# scripts/launch end to end: the demo panel, its two loopback nodes, a keyring, Xvfb and the
# program; the program reaches nothing but loopback, and nothing the script started is left
# running once the program ends or the script is stopped.
add_test(NAME launch_check
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/launch_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(launch_check PROPERTIES
  LABELS e2e
  TIMEOUT 240
  SKIP_RETURN_CODE 77
  PASS_REGULAR_EXPRESSION "launch check passed")
