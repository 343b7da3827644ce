# The Qt WebEngine view on local pages needs a real display: it runs under Xvfb on the xcb platform.
find_program(QUORVI_XVFB_RUN NAMES xvfb-run)
if(QUORVI_XVFB_RUN)
  add_executable(tst_web_engine_view ${CMAKE_CURRENT_LIST_DIR}/web_engine_view_on_pages.cpp)
  quorvi_warnings(tst_web_engine_view)
  target_link_libraries(tst_web_engine_view PRIVATE test_support test_reporting webview_qtwebengine)
  set_target_properties(tst_web_engine_view PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  add_test(NAME tst_web_engine_view
    COMMAND ${QUORVI_XVFB_RUN} -a -s "-screen 0 1280x800x24 -nolisten tcp" $<TARGET_FILE:tst_web_engine_view>)
  set_tests_properties(tst_web_engine_view PROPERTIES LABELS e2e TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_LOGGING_RULES=qt.qpa.*=false;LANG=C.UTF-8")
else()
  message(WARNING "xvfb-run missing: the web view is not tested on real pages")
endif()

# The host's factory loading the web view library from the build's data folder.
if(QUORVI_XVFB_RUN)
  add_executable(tst_web_view_loading ${CMAKE_CURRENT_LIST_DIR}/web_view_loading.cpp)
  quorvi_warnings(tst_web_view_loading)
  target_link_libraries(tst_web_view_loading PRIVATE test_support test_reporting hostcore)
  target_include_directories(tst_web_view_loading PRIVATE ${CMAKE_SOURCE_DIR}/src/webview)
  target_compile_definitions(tst_web_view_loading PRIVATE
    QUORVI_HOST_STUBS_DIR="${CMAKE_BINARY_DIR}/tests/host-stubs")
  set_target_properties(tst_web_view_loading PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  add_dependencies(tst_web_view_loading webview tst_stub_app)
  add_test(NAME tst_web_view_loading
    COMMAND ${QUORVI_XVFB_RUN} -a -s "-screen 0 1280x800x24 -nolisten tcp" $<TARGET_FILE:tst_web_view_loading>)
  set_tests_properties(tst_web_view_loading PROPERTIES LABELS e2e TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_LOGGING_RULES=qt.qpa.*=false;LANG=C.UTF-8")
endif()

add_test(NAME host_starts_without_web_engine
  COMMAND ${CMAKE_COMMAND} -DHOST=$<TARGET_FILE:QuorviCloud> -DAPP=$<TARGET_FILE:app>
          -P ${CMAKE_CURRENT_LIST_DIR}/no_engine_at_start.cmake)
set_tests_properties(host_starts_without_web_engine PROPERTIES LABELS e2e TIMEOUT 60)
