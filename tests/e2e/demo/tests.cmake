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

# The demo panel's own service runs in the test.
if(TARGET tst_demo_panel)
  target_sources(tst_demo_panel PRIVATE ${CMAKE_SOURCE_DIR}/demo/demo_service.cpp ${CMAKE_SOURCE_DIR}/demo/demo_service.h)
  target_include_directories(tst_demo_panel PRIVATE ${CMAKE_SOURCE_DIR})
endif()
