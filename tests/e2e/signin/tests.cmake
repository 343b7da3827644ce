# The demo sign-in runs the demo panel's own service in the test.
if(TARGET tst_demo_sign_in)
  target_sources(tst_demo_sign_in PRIVATE ${CMAKE_SOURCE_DIR}/demo/demo_service.cpp ${CMAKE_SOURCE_DIR}/demo/demo_service.h)
  target_include_directories(tst_demo_sign_in PRIVATE ${CMAKE_SOURCE_DIR})
endif()
