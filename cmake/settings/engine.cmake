# The proxy engine: the two DNS-over-HTTPS resolvers of the reachable-address choice, tried in this
# order. Each URL is https with an IP address as host (its certificate must cover the address) and
# the JSON interface's path "/resolve".
quorvi_setting(ENGINE_DOH_PRIMARY_NAME STRING "AliDNS" "Display name of the first DNS-over-HTTPS resolver")
quorvi_setting(ENGINE_DOH_PRIMARY_URL STRING "https://223.5.5.5/resolve" "JSON endpoint of the first DNS-over-HTTPS resolver")
quorvi_setting(ENGINE_DOH_SECONDARY_NAME STRING "Google" "Display name of the second DNS-over-HTTPS resolver")
quorvi_setting(ENGINE_DOH_SECONDARY_URL STRING "https://8.8.8.8/resolve" "JSON endpoint of the second DNS-over-HTTPS resolver")

foreach(_quorvi_url IN ITEMS "${QUORVI_ENGINE_DOH_PRIMARY_URL}" "${QUORVI_ENGINE_DOH_SECONDARY_URL}")
  if(NOT _quorvi_url MATCHES "^https://")
    message(FATAL_ERROR "The DNS-over-HTTPS resolvers must be https URLs")
  endif()
endforeach()
