# The host's tests link its window and loader, and use two stand-in app libraries, each built
# as data/libapp.so in a folder of its own.
foreach(stub stub_app stub_no_entry)
  add_library(tst_${stub} SHARED ${CMAKE_CURRENT_LIST_DIR}/stub/${stub}.cpp)
  target_include_directories(tst_${stub} PRIVATE ${CMAKE_SOURCE_DIR}/src/app)
  target_link_libraries(tst_${stub} PRIVATE Qt6::Widgets)
  set_target_properties(tst_${stub} PROPERTIES
    OUTPUT_NAME app PREFIX "lib" CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/host-stubs/${stub}/data)
endforeach()

set(QUORVI_HOST_STUBS_DIR ${CMAKE_BINARY_DIR}/tests/host-stubs)
foreach(t tst_host_window tst_app_loader)
  target_link_libraries(${t} PRIVATE hostcore)
  target_compile_definitions(${t} PRIVATE QUORVI_HOST_STUBS_DIR="${QUORVI_HOST_STUBS_DIR}")
  add_dependencies(${t} tst_stub_app tst_stub_no_entry app)
endforeach()

# The window again with the monitor at 150 %: still logical pixels.
add_test(NAME tst_host_window_scaled COMMAND tst_host_window)
set_tests_properties(tst_host_window_scaled PROPERTIES LABELS unit TIMEOUT 120
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;LANG=C.UTF-8;QT_SCALE_FACTOR=1.5")
