#pragma once

#include <QFuture>
#include <QString>

// The application's version name as the header shows it.
class AppInfo final {
public:
    AppInfo() = delete;

    // One shared result, made at the first call and handed to every later one.
    static QFuture<QString> versionName();
};
