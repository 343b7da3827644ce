quorvi_setting(TELEGRAM_PLACEHOLDER_EMAIL_DOMAIN STRING "telegram.invalid" "Mail domain the panel gives accounts made through Telegram; such addresses count as no bound e-mail")
# The panel client.
quorvi_setting(PANEL_ORIGIN STRING "https://panel.quorvi-cloud.example"
  "Built-in panel origin (scheme, host, port); used when no stored or remote-configuration domain answers. Must be https (plain http only for a loopback host)")
quorvi_setting(PANEL_CONFIG_URLS STRING ""
  "Remote-configuration document URLs (paths ending in .json), comma-separated, placed after the built-in origin in the endpoint list")
quorvi_setting(PANEL_EMAIL_VERIFY_KEY STRING "MOSS_73LAMP_ELK!"
  "Key text (16 ASCII characters) of the e-mail-verification parameters; must equal the panel's")
quorvi_setting(REMOTE_CONFIG_SCRAMBLER_KEY STRING "QuorviCloudRemoteConfig2024!!"
  "Key text (29 ASCII characters) of scrambled remote-configuration documents; must equal the operator's")

string(LENGTH "${QUORVI_PANEL_EMAIL_VERIFY_KEY}" _quorvi_len)
if(NOT _quorvi_len EQUAL 16)
  message(FATAL_ERROR "QUORVI_PANEL_EMAIL_VERIFY_KEY must be 16 characters long")
endif()
string(LENGTH "${QUORVI_REMOTE_CONFIG_SCRAMBLER_KEY}" _quorvi_len)
if(NOT _quorvi_len EQUAL 29)
  message(FATAL_ERROR "QUORVI_REMOTE_CONFIG_SCRAMBLER_KEY must be 29 characters long")
endif()
# Passwords and tokens never travel in the clear: a plain-http built-in origin only for loopback.
foreach(_quorvi_url IN ITEMS "${QUORVI_PANEL_ORIGIN}")
  if(_quorvi_url MATCHES "^[Hh][Tt][Tt][Pp]://" AND NOT _quorvi_url MATCHES "^[Hh][Tt][Tt][Pp]://(127\\.[0-9.]+|localhost|\\[::1\\])(:[0-9]+)?/?$")
    message(FATAL_ERROR "QUORVI_PANEL_ORIGIN must be an https origin (plain http only for a loopback host)")
  endif()
endforeach()
