#pragma once

#include "panel/account_profile.h"
#include "panel/v2board_api.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <optional>

// The account security page without its widgets: the account's profile as the panel reports it,
// and the changes to it. Each change gives none when it went through, else the text to show; a
// change that went through shows the profile the panel answered with at once. A load's answer that
// arrives after a newer load, or after a change brought a newer profile, is dropped. A new e-mail
// address or password also goes into the saved sign-in pair of this account, if one is kept.
class AccountSecurityController final : public QObject {
    Q_OBJECT

public:
    explicit AccountSecurityController(QObject* parent = nullptr);
    AccountSecurityController(V2BoardApi api, QObject* parent = nullptr);

    bool loading() const { return loading_; }
    const std::optional<AccountProfile>& profile() const { return profile_; }
    // The text above the card; none when the last load and unbinding went through.
    const std::optional<QString>& error() const { return error_; }
    // A code request runs; a second one is not sent meanwhile.
    bool sendingCode() const { return sendingCode_; }
    // Telegram can be unbound only while the account keeps a real e-mail to sign in with.
    bool unbindOffered() const;

    // What sendBindCode gives when the code went out.
    static QString codeSentText();

    // Keeps the shown profile while it runs and when it fails.
    QCoro::Task<> load();
    QCoro::Task<std::optional<QString>> saveUsername(QString name);
    // The text for the form's message line: sent, refused or failed; none when a request already runs.
    QCoro::Task<std::optional<QString>> sendBindCode(QString email);
    QCoro::Task<std::optional<QString>> bindEmail(QString email, QString code);
    // Passwords are taken as typed: sign-in sends them unchanged.
    QCoro::Task<std::optional<QString>> changePassword(
        bool hadPassword, QString oldPassword, QString newPassword, QString confirmation);
    // On success the profile is loaded again; a failure also goes above the card.
    QCoro::Task<std::optional<QString>> unbindTelegram();

signals:
    void changed();
    // The panel took a new e-mail address: what other pages show of the account is out of date.
    void emailChanged();

private:
    void show(AccountProfile profile);

    V2BoardApi api_;
    std::optional<AccountProfile> profile_;
    std::optional<QString> error_;
    bool loading_ = true;
    bool sendingCode_ = false;
    quint64 generation_ = 0;
};
