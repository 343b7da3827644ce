#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

// Opens the support chat (the chat service's embed page) in the system's browser, with the user's
// e-mail, nickname and plan attached as query parameters.
class CrispService final {
public:
    CrispService() = delete;

    // The chat's website id from the remote configuration; "" when there is none or on failure.
    static QCoro::Task<QString> getWebsiteId();

    // Opens the chat page when the system can open it; nothing is shown otherwise.
    static QCoro::Task<> openChat(
        QString balance, QString expires, QString plan, QString traffic, QString email, QString nickname);

    // The chat page's address: "website_id" always, the six texts each only when not empty, and
    // "data[segment]" last, form-encoded.
    static QUrl chatUrl(const QString& websiteId, const QString& balance, const QString& expires, const QString& plan,
        const QString& traffic, const QString& email, const QString& nickname);
};
