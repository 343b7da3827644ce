#pragma once

#include "platform/tray_backend.h"
#include "support/call_log.h"

#include <QStringList>

namespace tst {

// A tray that records what it was given and lets the test click it.
class FakeTrayBackend final : public TrayBackend {
    Q_OBJECT
public:
    QCoro::Task<> listen() override;
    QCoro::Task<> setIcon(QString path) override;
    QCoro::Task<> setToolTip(QString text) override;
    QCoro::Task<> setContextMenu(QList<TrayMenuItem> items) override;
    QCoro::Task<> popUpContextMenu() override;
    QCoro::Task<> destroy() override;

    // listen() throws as on a desktop without a tray; setIcon / setToolTip throw.
    void setUnavailable(bool unavailable) { unavailable_ = unavailable; }
    void failSetIcon(bool fail) { failSetIcon_ = fail; }
    void failSetToolTip(bool fail) { failSetToolTip_ = fail; }

    int listenCalls() const { return listenCalls_; }
    const QStringList& icons() const { return icons_; }
    const QString& toolTip() const { return toolTip_; }
    const QList<TrayMenuItem>& menu() const { return menu_; }
    int popUps() const { return popUps_; }
    bool removed() const { return removed_; }
    // Every call by name, in order ("listen", "setIcon", "destroy", …).
    const QStringList& calls() const { return log_.calls(); }
    void setJournal(QStringList* journal) { log_.setJournal(journal); }

    // The user's actions.
    void press(Qt::MouseButton button);
    // Clicks the menu item with that key; false when the menu has none or it is disabled.
    bool click(const QString& key);

private:
    void record(const QString& call) { log_.record(call); }

    bool unavailable_ = false;
    bool failSetIcon_ = false;
    bool failSetToolTip_ = false;
    int listenCalls_ = 0;
    QStringList icons_;
    QString toolTip_;
    QList<TrayMenuItem> menu_;
    int popUps_ = 0;
    bool removed_ = false;
    CallLog log_ {QStringLiteral("tray")};
};

} // namespace tst
