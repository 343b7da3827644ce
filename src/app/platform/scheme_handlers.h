#pragma once

#include <QString>

namespace platform {

// Whether a program is registered for addresses of the scheme ("tg", "mailto"): the
// registry's URL protocols on Windows, the desktop's x-scheme-handler entries elsewhere.
bool schemeHasHandler(const QString& scheme);

} // namespace platform
