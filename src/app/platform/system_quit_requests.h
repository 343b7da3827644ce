#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Tells the program when the system asks it to end rather than the user: SIGTERM, SIGINT and
// SIGHUP on Linux, the end of the session (a shut-down or sign-out) on Windows. The request is
// delivered from the event loop, never from inside a signal handler, so the orderly quit can run.
class SystemQuitRequests : public QObject {
    Q_OBJECT
public:
    ~SystemQuitRequests() override = default;

    // Starts listening; the system's default handling comes back when the object goes. One object
    // at a time per process.
    static std::unique_ptr<SystemQuitRequests> create();

signals:
    // `reason` names what asked ("SIGTERM", "end of session"), for the log.
    void quitRequested(const QString& reason);
};
