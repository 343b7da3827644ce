#pragma once

#include <QCoroTask>
#include <QUrl>

#include <memory>

// Opens addresses outside the program (the system's default browser, mail program, messenger).
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;

    // Whether the system has a program for the address's scheme.
    virtual QCoro::Task<bool> canLaunch(QUrl url) = 0;
    // Hands the address to that program; false when the system refused it.
    virtual QCoro::Task<bool> launch(QUrl url) = 0;

    // Asks, then hands over: true once the system took the address. False when it has no
    // program for it, refused it or failed; never throws. Callers tell the person on false.
    QCoro::Task<bool> open(QUrl url);

    // The process-wide launcher, made by the composition root (main/app_root.h).
    static UrlLauncher& instance();
    // Stands in while no host has handed one over (and in tests without one).
    static std::unique_ptr<UrlLauncher> createStandIn();
};
