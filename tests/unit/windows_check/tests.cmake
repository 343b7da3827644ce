# The Windows check: every file a Windows build compiles (the list CMake writes for src/) becomes a
# mingw-w64 object against Qt's headers, and no project symbol may be left undefined.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(QUORVI_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
find_program(QUORVI_MINGW_NM NAMES x86_64-w64-mingw32-nm)
if(QUORVI_MINGW_CXX AND QUORVI_MINGW_NM)
  # Qt's platform folders sit beside the Linux one its headers come with.
  get_target_property(platform_dirs Qt6::Platform INTERFACE_INCLUDE_DIRECTORIES)
  list(FILTER platform_dirs INCLUDE REGEX "/mkspecs/")
  list(GET platform_dirs 0 qt_mkspec)
  get_filename_component(qt_mkspecs ${qt_mkspec} DIRECTORY)
  set(windows_check_launcher)
  if(CCACHE_PROGRAM)
    set(windows_check_launcher --launcher ${CCACHE_PROGRAM})
  endif()
  # It compiles every file: as many at once as the machine has processors (the script counts them
  # when it runs), and ctest gives it that many slots, up to its own -j.
  cmake_host_system_information(RESULT windows_check_processors QUERY NUMBER_OF_LOGICAL_CORES)
  add_test(NAME windows_check
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/windows_check/windows_check.py
            --files ${CMAKE_BINARY_DIR}/windows-check/files.txt
            --work ${CMAKE_BINARY_DIR}/windows-check
            --cxx ${QUORVI_MINGW_CXX} --nm ${QUORVI_MINGW_NM} --moc $<TARGET_FILE:Qt6::moc>
            --mkspecs ${qt_mkspecs} ${windows_check_launcher})
  set_tests_properties(windows_check PROPERTIES LABELS unit TIMEOUT 900 PROCESSORS ${windows_check_processors}
    PASS_REGULAR_EXPRESSION "every project symbol is defined")
else()
  message(STATUS "mingw-w64 missing: the Windows check is not run")
endif()
