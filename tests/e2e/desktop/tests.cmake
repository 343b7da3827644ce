# The real program as a user meets it: scripts/launch in demo mode, driven through its
# accessibility interface (desktop_walk.py), once per interface language: the Chinese walk on a
# desktop without a tray quits by closing the window, the English one has a notification area
# (tray_host.py) and quits through the tray. The walk writes its screenshots and trees of a
# failing step under build/e2e-desktop/<language>.
# A script of this folder run as the test `name` with its arguments, passed when it prints `passed`.
function(desktop_test name script timeout passed)
  add_test(NAME ${name}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${script} ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${ARGN})
  set_tests_properties(${name} PROPERTIES
    LABELS e2e
    TIMEOUT ${timeout}
    SKIP_RETURN_CODE 77
    PASS_REGULAR_EXPRESSION "${passed}")
endfunction()

foreach(language zh en)
  desktop_test(desktop_walk_${language} desktop_walk.py 400 "desktop walk passed" ${language})
endforeach()

# A connected program killed with SIGKILL and started again over the same folders.
desktop_test(desktop_kill_restart desktop_kill_restart.py 300 "kill and restart passed")

# Every page, sheet and dialog reached from the rail and the account tab, read through the
# accessibility interface (desktop_pages.py), once per interface language.
foreach(language zh en)
  desktop_test(desktop_pages_${language} desktop_pages.py 400 "desktop pages passed" ${language})
endforeach()

# Quitting with something open over the pages ends in order with code 0: the node picker open and
# the window closed, the gift-card dialog open and the tray's quit.
foreach(open node-picker dialog)
  desktop_test(desktop_quit_with_${open} desktop_quit.py 240 "quit check passed" ${open})
endforeach()
