#pragma once

#include <QString>
#include <QStringView>

#include <functional>

// Console lines of the form "[Tag] message". Never hand these a header, a request or answer body,
// a token, a password or a URL with its query: use log::safeUrl for addresses.
namespace applog {

void line(QStringView tag, const QString& message);
// A line without a tag, for the few messages that carry none.
void plain(const QString& message);

// The address without its query, fragment and user information.
QString safeUrl(const QString& url);

// Where lines go (stderr by default). Tests install a sink to read them; null restores stderr.
using Sink = std::function<void(const QString& line)>;
void setSink(Sink sink);

} // namespace applog
