#pragma once

#include "engine/exit_address_probe.h"
#include "panel/notice.h"
#include "ui/screens/home/shield_core_v15.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CounterLabel;
class FadeInWidget;
class InfoCard;
class QLabel;
class QTimer;
class StyledLabel;
class ToggleSwitch;
class TvTap;

// Page 0 of the main shell: the connect button with the connection state, the connected time, a
// node card that opens the node picker, the exit-address card, the proxy-settings button and the
// motion-effects switch. It holds no connection logic: the shell sets its values on every change
// and the page calls back.
class HomeDashboard final : public QWidget {
    Q_OBJECT

public:
    struct Values {
        bool isConnected = false;
        bool isBusy = false;
        QString statusText;
        std::optional<QString> nodeName;
        // A disconnect failed while the engine may still carry traffic: the page keeps the
        // connected look and shows the status line under it.
        bool disconnectFailed = false;
        // The connection's disconnect runs or failed: its counter keeps counting from its start
        // and its exit address stays.
        bool holdsSession = false;
    };

    explicit HomeDashboard(QWidget* parent = nullptr);
    ~HomeDashboard() override;

    void setOnToggle(std::function<void()> onToggle) { onToggle_ = std::move(onToggle); }
    void setOnPickNode(std::function<void()> onPickNode) { onPickNode_ = std::move(onPickNode); }
    void setOnProxySettings(std::function<void()> onProxySettings) { onProxySettings_ = std::move(onProxySettings); }
    // Compares with the values before: a new connection starts the counter and a probe; a
    // disconnect drops both; a new node while connected probes again.
    void setValues(Values values);
    const Values& values() const { return values_; }

    // Where the exit-address probe asks (tests aim it at local echoes).
    void setProbeOptions(ExitAddressProbe::Options options) { probeOptions_ = std::move(options); }

    static QString sessionDurationText(qint64 seconds);
    // The pop-up notice to show: the one tagged as a pop-up with the greatest id (the first of
    // equal ids), when that id is above the one last confirmed.
    static std::optional<Notice> popupToShow(const QList<Notice>& notices, qint64 lastSeen);
    // Once, 1 s from now: shows the pop-up notice among `notices` that popupToShow picks. The
    // shell calls it when its start-up has ended, with the notices that start-up loaded.
    void scheduleNoticeCheck(QList<Notice> notices);
    // For a start-up that ended without the notices (it failed before loading them).
    void scheduleNoticeFetch();
    void checkNotice(const QList<Notice>& notices);
    static std::optional<QString> nodeCode(const std::optional<QString>& name);

    // What the page shows, for tests.
    ShieldCoreV15* button() const { return button_; }
    // The page's entrance; tests that do not look at it end it at once.
    FadeInWidget* entrance() const { return entrance_; }
    QString stateLabel() const;
    QString statusSlotText() const;
    QString sessionText() const;
    QString exitAddressText() const;
    bool exitAddressLoading() const { return ipLoading_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class StateDot;

    void retranslate();
    void refresh();
    void scheduleIpFetch();
    void fetchIp(std::optional<int> generation = std::nullopt);
    void startSessionTicker();
    void stopSessionTicker();
    qint64 sessionSeconds() const;
    void placeCorners();
    // Connected, or a connection that a disconnect has not ended yet.
    bool sessionLive() const { return values_.isConnected || values_.holdsSession; }

    Values values_;
    std::function<void()> onToggle_;
    std::function<void()> onPickNode_;
    std::function<void()> onProxySettings_;
    ExitAddressProbe::Options probeOptions_;

    std::optional<qint64> sessionStartMs_;
    QTimer* sessionTicker_ = nullptr;
    std::optional<QString> exitIp_;
    bool ipLoading_ = false;
    int ipGeneration_ = 0;
    bool noticeScheduled_ = false;

    QWidget* content_;
    FadeInWidget* entrance_ = nullptr;
    ShieldCoreV15* button_;
    StateDot* dot_;
    StyledLabel* state_;
    CounterLabel* session_;
    StyledLabel* status_;
    InfoCard* nodeCard_;
    InfoCard* ipCard_;
    TvTap* settings_;
    StyledLabel* settingsLabel_;
    QWidget* effects_;
    TvTap* effectsLabelTap_;
    StyledLabel* effectsLabel_;
    ToggleSwitch* effectsSwitch_;
};
