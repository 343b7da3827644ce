# The real program as a user meets it: scripts/launch in demo mode, driven through its
# accessibility interface (desktop_walk.py), once per interface language: the Chinese walk on a
# desktop without a tray quits by closing the window, the English one has a notification area
# (tray_host.py) and quits through the tray. The walk writes its screenshots and trees of a
# failing step under build/e2e-desktop/<language>.
foreach(language zh en)
  add_test(NAME desktop_walk_${language}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/desktop_walk.py ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${language})
  set_tests_properties(desktop_walk_${language} PROPERTIES
    LABELS e2e
    TIMEOUT 400
    SKIP_RETURN_CODE 77
    PASS_REGULAR_EXPRESSION "desktop walk passed")
endforeach()

# A connected program killed with SIGKILL and started again over the same folders.
add_test(NAME desktop_kill_restart
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/desktop_kill_restart.py ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(desktop_kill_restart PROPERTIES
  LABELS e2e
  TIMEOUT 300
  SKIP_RETURN_CODE 77
  PASS_REGULAR_EXPRESSION "kill and restart passed")

# Every page, sheet and dialog reached from the rail and the account tab, read through the
# accessibility interface (desktop_pages.py), once per interface language.
foreach(language zh en)
  add_test(NAME desktop_pages_${language}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/desktop_pages.py ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${language})
  set_tests_properties(desktop_pages_${language} PROPERTIES
    LABELS e2e
    TIMEOUT 400
    SKIP_RETURN_CODE 77
    PASS_REGULAR_EXPRESSION "desktop pages passed")
endforeach()

# Quitting with something open over the pages ends in order with code 0: the node picker open and
# the window closed, the gift-card dialog open and the tray's quit.
foreach(open node-picker dialog)
  add_test(NAME desktop_quit_with_${open}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/desktop_quit.py ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${open})
  set_tests_properties(desktop_quit_with_${open} PROPERTIES
    LABELS e2e
    TIMEOUT 240
    SKIP_RETURN_CODE 77
    PASS_REGULAR_EXPRESSION "quit check passed")
endforeach()
