#pragma once

#include <QByteArray>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

namespace tst {

struct Fetched {
    int status = 0;
    QByteArray body;
    QString error; // empty when the page came
};

// A GET of `url` through `proxy` (a core's local port), given up after `limitMs`.
Fetched fetchThrough(const QNetworkProxy& proxy, const QUrl& url, int limitMs = 8000);
// The same through the local HTTP port at 127.0.0.1:`httpPort`.
Fetched fetchThrough(int httpPort, const QUrl& url, int limitMs = 8000);

} // namespace tst
