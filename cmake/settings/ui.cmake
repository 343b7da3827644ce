# The connection screens and shared components.
quorvi_setting(SERVICE_WEB_ADDRESS STRING "www.${QUORVI_SERVICE_DOMAIN}"
  "The service's web address as the splash page shows it under the slogan (plain text, no scheme)")
# The home dashboard's exit-address probe: four public plain-text IP echo services, tried in this
# order; the first and third answer at the root path, the second and fourth at /ip.
quorvi_setting(EXIT_ECHO_URLS STRING "https://api.ipify.org/,https://ifconfig.me/ip,https://icanhazip.com/,https://ipinfo.io/ip"
  "The four exit-address echo services, comma-separated, in the order they are tried")

string(REPLACE "," ";" _quorvi_echo_urls "${QUORVI_EXIT_ECHO_URLS}")
list(LENGTH _quorvi_echo_urls _quorvi_len)
if(NOT _quorvi_len EQUAL 4)
  message(FATAL_ERROR "QUORVI_EXIT_ECHO_URLS must name four services")
endif()
foreach(_quorvi_url IN LISTS _quorvi_echo_urls)
  if(NOT _quorvi_url MATCHES "^https://[^/?#]+/")
    message(FATAL_ERROR "QUORVI_EXIT_ECHO_URLS: each service must be an https URL with a path")
  endif()
endforeach()
# The invite page's link base until the panel's app URL (or another origin) has been found.
quorvi_setting(INVITE_FALLBACK_BASE STRING "${QUORVI_PANEL_ORIGIN}"
  "Base address of invite links (scheme and host, the panel's web app) used until the page has resolved the panel's own")
# The in-app browser's web search: typed text that is no address goes to this base followed by
# "/search?q=" and the text.
quorvi_setting(WEB_SEARCH_BASE STRING "https://www.bing.com"
  "The in-app browser's web-search base address (scheme and host; the path /search?q= is fixed)")
