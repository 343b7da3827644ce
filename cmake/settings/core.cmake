quorvi_setting(COMPANY_NAME STRING "曜禾云加速" "Company name of the version resource; first part of the application-support folder")
quorvi_setting(PRODUCT_NAME STRING "曜禾云加速 · 溪棠专版" "Product name of the version resource; second part of the application-support folder")
quorvi_setting(APP_VERSION STRING "${PROJECT_VERSION}" "Version name shown to the user")
