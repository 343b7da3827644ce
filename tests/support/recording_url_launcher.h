#pragma once

#include "support/test_helpers.h"

#include "platform/url_launcher.h"

#include <QList>
#include <QSet>

namespace tst {

// Records the addresses it is asked about and opened; opens nothing. Every address can be
// launched unless its scheme is refused.
class RecordingUrlLauncher final : public UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl url) override;
    QCoro::Task<bool> launch(QUrl url) override;

    // canLaunch gives false for these schemes, and launch refuses them.
    void refuseScheme(const QString& scheme) { refused_.insert(scheme.toLower()); }
    // launch gives false although canLaunch says yes (the system refused at the last moment).
    void failLaunches(bool fail) { failLaunches_ = fail; }

    const QList<QUrl>& asked() const { return asked_; }
    const QList<QUrl>& launched() const { return launched_; }

private:
    QSet<QString> refused_;
    bool failLaunches_ = false;
    QList<QUrl> asked_;
    QList<QUrl> launched_;
};

// Gives the live root a recording launcher as UrlLauncher::instance() for the life of the object.
class UrlLauncherOverride {
public:
    UrlLauncherOverride()
    {
        TempFolders::current().provide([this](AppRoot::Provided& p) { p.urlLauncher = &launcher_; });
    }
    ~UrlLauncherOverride()
    {
        TempFolders::current().provide([](AppRoot::Provided& p) { p.urlLauncher = nullptr; });
    }
    RecordingUrlLauncher& launcher() { return launcher_; }

private:
    RecordingUrlLauncher launcher_;
};

} // namespace tst
