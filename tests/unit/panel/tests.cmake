# The saved credentials once through the real keychain: a Secret Service (gnome-keyring) in a D-Bus
# session of the test's own (with_keyring.sh), so the test needs no desktop session and touches no
# user's keyring.
find_program(QUORVI_DBUS_RUN_SESSION dbus-run-session)
find_program(QUORVI_GNOME_KEYRING gnome-keyring-daemon)
if(QUORVI_DBUS_RUN_SESSION AND QUORVI_GNOME_KEYRING)
  add_executable(tst_keychain_credential_store ${CMAKE_CURRENT_LIST_DIR}/keychain_credential_store.cpp)
  quorvi_warnings(tst_keychain_credential_store)
  target_link_libraries(tst_keychain_credential_store PRIVATE test_support)
  set_target_properties(tst_keychain_credential_store PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  add_test(NAME tst_keychain_credential_store
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/with_keyring.sh
                   $<TARGET_FILE:tst_keychain_credential_store>)
  set_tests_properties(tst_keychain_credential_store PROPERTIES
    LABELS unit
    TIMEOUT 60
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;LANG=C.UTF-8")
else()
  message(WARNING "dbus-run-session or gnome-keyring-daemon missing: the keychain test is not built (scripts/bootstrap installs them)")
endif()
