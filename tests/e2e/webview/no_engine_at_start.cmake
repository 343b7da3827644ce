# Fails when the program or the app library loads the web engine, Qt Quick, QML or Qt's OpenGL
# module when it starts: those come only with the web view library, when a view is first made.
foreach(binary IN ITEMS "${HOST}" "${APP}")
  execute_process(COMMAND ldd "${binary}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ldd ${binary} failed")
  endif()
  if(out MATCHES "libQt6(WebEngine|Quick|Qml|OpenGL)[A-Za-z]*\\.so")
    message(FATAL_ERROR "${binary} loads ${CMAKE_MATCH_0} at start")
  endif()
endforeach()
message(STATUS "neither the program nor the app library loads the web engine at start")
