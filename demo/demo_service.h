#pragma once

#include "support/fake_panel.h"
#include "support/fake_routing_lists.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The demo panel: the fake panel's routes with a demo account, plans, notices, orders and finance
// data, routing lists, two nodes of Debian's v2ray on loopback in its subscription, and the rest of what the
// program asks the service for (the remote configuration, the rule-data manifest and files, the
// exit-address echo, a payment page), all on one loopback origin.
class DemoService final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* email = "demo@quorvi.test";
    static constexpr const char* password = "demo-pass";
    // The code the e-mail sign-in takes (the demo sends no mail).
    static constexpr const char* emailCode = "123456";
    // The support chat's site id in the remote configuration.
    static constexpr const char* supportChatId = "quorvi-demo-support";
    // How long after its link was asked for a Telegram sign-in is approved.
    static constexpr qint64 telegramApprovalMs = 4000;

    // `folder` receives node-1.json and node-2.json (the nodes' v2ray configurations) and, once
    // everything listens, "origin" with the panel's origin on one line. `rulesFolder` holds the
    // rule files that the mirror routes publish.
    DemoService(QString folder, QString rulesFolder, QObject* parent = nullptr);

    QString origin() const { return panel_.origin(); }
    const QList<int>& nodePorts() const { return nodePorts_; }
    // Writes the node configurations and the origin file; false (with a message on stderr) when a
    // file cannot be written.
    bool writeFiles() const;

private:
    void setUpAccount();
    void setUpNodes();
    void setUpServiceRoutes();
    void setUpPayment();
    QByteArray nodeConfig(int port) const;

    tst::FakePanel panel_;
    // The account's routing lists, kept while the demo runs.
    tst::FakeRoutingLists routingLists_ {panel_};
    QString folder_;
    QString rulesFolder_;
    QList<int> nodePorts_;
    // Telegram sign-in sessions: when each link was asked for (ms since the epoch).
    QHash<QString, qint64> telegramSessions_;
};
