#pragma once

#include <QString>

#include <optional>

// Pairing codes of the TV sign-in: 8 ASCII digits that a television shows, typed by the user or
// pasted as a pairing link ("vevazev://tv-login?code=…", or the "velortv://" form the help texts
// name).

// The 8 digits of what the user typed or pasted (blanks and hyphens between the digits are
// ignored); none when it is no code and no pairing link with a code.
std::optional<QString> parseTvLoginCode(const std::optional<QString>& text);

// "1234 5678" for an 8-character code; any other text unchanged.
QString formatTvLoginCode(const QString& code);

// The title of the confirmation step, naming the television unless its name is empty or just
// "电视"/"TV".
QString tvLoginConfirmTitle(const QString& deviceName);
