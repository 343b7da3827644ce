quorvi_setting(TELEGRAM_PLACEHOLDER_EMAIL_DOMAIN STRING "telegram.invalid" "Mail domain the panel gives accounts made through Telegram; such addresses count as no bound e-mail")
