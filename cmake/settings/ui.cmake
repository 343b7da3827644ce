# The connection screens and shared components.
quorvi_setting(SERVICE_WEB_ADDRESS STRING "www.${QUORVI_SERVICE_DOMAIN}"
  "The service's web address as the splash page shows it under the slogan (plain text, no scheme)")
