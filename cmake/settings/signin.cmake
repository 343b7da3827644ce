# Sign-in helpers and edition services.
quorvi_setting(TELEGRAM_SHORT_LINK_HOST STRING "t.me"
  "Host of the messenger's short links; a Telegram sign-in session without a bot link gets one built on it")
quorvi_setting(DEFAULT_VIDEO_PAGE STRING "https://lumeno.quorvi-cloud.example/"
  "The edition's video page when the panel gives none (an https address with the path /)")
quorvi_setting(SUPPORT_CHAT_HOST STRING "go.crisp.chat"
  "Host of the support chat's embed page (https://<host>/chat/embed/)")
# The panel encrypts its client links with one AES-256 key; the program keeps it only as two tables
# whose byte-wise XOR is the key, and builds the key each time it decrypts a link.
quorvi_setting(CLIENT_LINK_KEY_TABLE_A STRING "1c26bcadc956648feec1278d79b53b38db5449d82a2c831db58451e8b17f9b88"
  "First 32-byte table of the client-link key, 64 hexadecimal digits")
quorvi_setting(CLIENT_LINK_KEY_TABLE_B STRING "5bbef250a5fa2ccd891ed2738219dc7365c61e877facb4ed2abcc86580e2a551"
  "Second 32-byte table of the client-link key, 64 hexadecimal digits")

foreach(_quorvi_table IN ITEMS QUORVI_CLIENT_LINK_KEY_TABLE_A QUORVI_CLIENT_LINK_KEY_TABLE_B)
  if(NOT "${${_quorvi_table}}" MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "${_quorvi_table} must be 64 hexadecimal digits")
  endif()
  string(LENGTH "${${_quorvi_table}}" _quorvi_len)
  if(NOT _quorvi_len EQUAL 64)
    message(FATAL_ERROR "${_quorvi_table} must be 64 hexadecimal digits")
  endif()
endforeach()
if(NOT QUORVI_DEFAULT_VIDEO_PAGE MATCHES "^https://[^/?#]+/$")
  message(FATAL_ERROR "QUORVI_DEFAULT_VIDEO_PAGE must be an https address with the path /")
endif()
if(NOT QUORVI_SUPPORT_CHAT_HOST MATCHES "^[A-Za-z0-9.-]+(:[0-9]+)?$")
  message(FATAL_ERROR "QUORVI_SUPPORT_CHAT_HOST must be a host name")
endif()
