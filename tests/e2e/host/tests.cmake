# The real host executable, copied with a stand-in app library (built by tests/unit/host) into
# temporary program folders.
target_compile_definitions(tst_host_process PRIVATE
  QUORVI_HOST_EXECUTABLE="$<TARGET_FILE:QuorviCloud>"
  QUORVI_HOST_STUBS_DIR="${CMAKE_BINARY_DIR}/tests/host-stubs")

# The program's own app library, built as the real one is, except that one start-up step fails.
add_library(tst_stub_failing_start SHARED ${CMAKE_CURRENT_LIST_DIR}/failing_start/failing_start_app.cpp)
quorvi_warnings(tst_stub_failing_start)
target_link_libraries(tst_stub_failing_start PRIVATE appui)
set_target_properties(tst_stub_failing_start PROPERTIES
  OUTPUT_NAME app PREFIX "lib" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/host-stubs/stub_failing_start/data)
target_link_options(tst_stub_failing_start PRIVATE "LINKER:--exclude-libs,ALL")
add_dependencies(tst_host_process QuorviCloud tst_stub_app tst_stub_no_entry tst_stub_failing_start)

# The host's Windows code that needs no Qt (single-instance guard and hand-over, console, caption
# colours, entry arguments) is built with mingw-w64 into a probe program together with the
# version resource, and the probe runs under wine. Every wine test holds the "wine" lock and needs
# the "wine_prefix" fixture, so the prefix in the build folder is made once and used one at a time.
find_program(QUORVI_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
find_program(QUORVI_MINGW_WINDRES NAMES x86_64-w64-mingw32-windres)
find_program(QUORVI_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(QUORVI_XVFB_RUN NAMES xvfb-run)
if(QUORVI_MINGW_CXX AND QUORVI_MINGW_WINDRES)
  set(win32_dir ${CMAKE_SOURCE_DIR}/src/app/platform/windows/win32)
  file(GLOB win32_sources CONFIGURE_DEPENDS ${win32_dir}/*.cpp ${win32_dir}/*.h)
  set(probe_dir ${CMAKE_BINARY_DIR}/tests/win32)
  set(probe ${probe_dir}/handover_probe.exe)
  set(probe_res ${probe_dir}/quorvi_cloud.res.o)
  add_custom_command(OUTPUT ${probe_res}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${probe_dir}
    COMMAND ${QUORVI_MINGW_WINDRES} -c 65001 -O coff -i ${QUORVI_HOST_RC} -o ${probe_res}
    DEPENDS ${QUORVI_HOST_RC} ${CMAKE_SOURCE_DIR}/src/host/quorvi_cloud.exe.manifest ${QUORVI_HOST_ICON}
    COMMENT "Compiling the host's version resource with mingw-w64")
  list(FILTER win32_sources INCLUDE REGEX "\\.cpp$")
  add_custom_command(OUTPUT ${probe}
    COMMAND ${QUORVI_MINGW_CXX} -std=c++20 -O1 -Wall -Wextra -Werror -static -static-libgcc -static-libstdc++
            -I${win32_dir} ${win32_sources} ${CMAKE_CURRENT_LIST_DIR}/win32/handover_probe.cpp ${probe_res}
            -o ${probe} -luser32 -ldwmapi -lole32 -lshell32 -lversion
    DEPENDS ${win32_sources} ${win32_dir}/single_instance_win32.h ${win32_dir}/host_process_win32.h
            ${CMAKE_CURRENT_LIST_DIR}/win32/handover_probe.cpp ${probe_res}
    COMMENT "Building the host's Win32 code with mingw-w64")
  add_custom_target(win32_host_probe ALL DEPENDS ${probe})
  add_dependencies(win32_host_probe artwork_assets)

  if(QUORVI_WINE AND QUORVI_XVFB_RUN)
    set(wine_prefix ${CMAKE_BINARY_DIR}/wineprefix)
    add_test(NAME wine_prefix
      COMMAND ${QUORVI_XVFB_RUN} -a ${CMAKE_CURRENT_LIST_DIR}/win32/wine_prefix.sh ${QUORVI_WINE} ${wine_prefix})
    set_tests_properties(wine_prefix PROPERTIES LABELS e2e TIMEOUT 300 FIXTURES_SETUP wine_prefix RESOURCE_LOCK wine)
    add_test(NAME tst_win32_handover
      COMMAND ${QUORVI_XVFB_RUN} -a ${CMAKE_CURRENT_LIST_DIR}/win32/run_wine_checks.sh
              ${QUORVI_WINE} ${wine_prefix} ${probe} ${probe_dir}/run)
    set_tests_properties(tst_win32_handover PROPERTIES LABELS e2e TIMEOUT 300
      FIXTURES_REQUIRED wine_prefix RESOURCE_LOCK wine PASS_REGULAR_EXPRESSION "all wine checks passed")

    # The system proxy's command lines through wine's reg.exe, read back with `reg query`.
    add_executable(tst_wine_system_proxy ${CMAKE_CURRENT_LIST_DIR}/win32/wine_system_proxy.cpp)
    quorvi_warnings(tst_wine_system_proxy)
    target_link_libraries(tst_wine_system_proxy PRIVATE test_support)
    set_target_properties(tst_wine_system_proxy PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
    add_test(NAME tst_wine_system_proxy COMMAND ${QUORVI_XVFB_RUN} -a $<TARGET_FILE:tst_wine_system_proxy>)
    set_tests_properties(tst_wine_system_proxy PROPERTIES LABELS e2e TIMEOUT 300
      FIXTURES_REQUIRED wine_prefix RESOURCE_LOCK wine
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;QUORVI_WINE=${QUORVI_WINE};QUORVI_WINE_PREFIX=${wine_prefix}")
  else()
    message(STATUS "wine or xvfb-run missing: the Win32 code is built but not run")
  endif()
else()
  message(STATUS "mingw-w64 missing: the host's Win32 code is not built")
endif()
