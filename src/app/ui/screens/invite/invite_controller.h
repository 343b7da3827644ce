#pragma once

#include "panel/invite_records.h"
#include "panel/v2board_api.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class RemoteConfigService;

// The invite page without its widgets: the panel's own invite data and commission details, the
// base address of invite links and code generation. A load keeps what the last one showed until
// it ends; a later answer of an earlier load changes nothing.
class InviteController final : public QObject {
    Q_OBJECT

public:
    // The remote configuration gives the invite links' base when the panel has none.
    explicit InviteController(
        RemoteConfigService& remoteConfig, V2BoardApi api = V2BoardApi(), QObject* parent = nullptr);

    // Before the first load has ended.
    bool waiting() const { return !data_ && !failure_; }
    // The last load failed: its text.
    const std::optional<QString>& failure() const { return failure_; }
    const std::optional<InviteFetchData>& data() const { return data_; }
    const QList<InviteDetail>& details() const { return details_; }
    const std::optional<QString>& resolvedBase() const { return base_; }
    bool generating() const { return generating_; }

    QCoro::Task<> load();
    // The panel's app URL, else the first usable domain of the remote configuration, else the
    // active panel origin; one trailing "/" dropped. None when every step failed.
    QCoro::Task<std::optional<QString>> resolveInviteBaseUrl() const;
    // Resolves the base once and keeps it.
    QCoro::Task<> resolveInviteBase();
    // The link of a code: on the resolved base, until then on the built-in one.
    QString inviteShareUrl(const QString& code) const;
    // The text to share for a code, after the base is resolved; none when it cannot be.
    QCoro::Task<std::optional<QString>> shareText(QString code);
    // A new code, then the page's data again; a press while one runs does nothing.
    QCoro::Task<> generateCode();

signals:
    void changed();
    // A failed generation: its text for the person.
    void generationFailed(const QString& text);

private:
    RemoteConfigService& remoteConfig_;
    V2BoardApi api_;
    std::optional<InviteFetchData> data_;
    QList<InviteDetail> details_;
    std::optional<QString> failure_;
    std::optional<QString> base_;
    quint64 generation_ = 0;
    bool generating_ = false;
    bool resolving_ = false;
};
