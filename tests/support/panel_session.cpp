#include "support/panel_session.h"

#include "platform/preferences.h"

#include <QTcpServer>

namespace tst {

PanelSession::PanelSession(FakePanel& panel, bool signedIn)
{
    aimAt(panel.origin());
    if (signedIn)
        storeSignIn(panel.account.token, panel.account.authData);
}

PanelSession::PanelSession(const QString& origin)
{
    aimAt(origin);
}

void PanelSession::aimAt(const QString& origin)
{
    Preferences::instance().setString(QString::fromLatin1(RemoteConfigService::activeDomainKey), origin);
    // No document URLs: the stored origin decides.
    remoteConfig_ = std::make_unique<RemoteConfigService>(QStringList {origin});
    userData_ = std::make_unique<UserDataService>();
    folders_.provide([this](AppRoot::Provided& p) {
        p.remoteConfig = remoteConfig_.get();
        p.userData = userData_.get();
    });
    ApiConfig::forgetCaches();
}

PanelSession::~PanelSession()
{
    ApiConfig::forgetCaches();
}

void PanelSession::storeSignIn(const QString& token, const QString& authData)
{
    if (!token.isEmpty())
        tst::await(secureStore().write(QString::fromLatin1(ApiConfig::tokenKey), token));
    if (!authData.isEmpty())
        tst::await(secureStore().write(QString::fromLatin1(ApiConfig::authDataKey), authData));
    ApiConfig::forgetCaches();
}

V2BoardApi PanelSession::api(std::chrono::milliseconds attemptLimit)
{
    V2BoardApi::Transport transport;
    transport.attemptLimit = attemptLimit;
    transport.wait = [waits = waits_](std::chrono::milliseconds ms) -> QCoro::Task<> {
        waits->append(ms);
        co_return;
    };
    return V2BoardApi(ApiConfig(), transport);
}

quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace tst
