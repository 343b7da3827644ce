#pragma once

#include <QCoroTask>
#include <QUrl>

// Opens addresses outside the program (the system's default browser, mail program, messenger).
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;

    // Whether the system has a program for the address's scheme.
    virtual QCoro::Task<bool> canLaunch(QUrl url) = 0;
    // Hands the address to that program; false when the system refused it.
    virtual QCoro::Task<bool> launch(QUrl url) = 0;

    // The process-wide launcher: the one the host handed over (opens nothing before).
    static UrlLauncher& instance();
    // The caller keeps ownership; null restores the stand-in.
    static void setInstance(UrlLauncher* launcher);
};
