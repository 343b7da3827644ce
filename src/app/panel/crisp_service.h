#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

// Opens the support chat (the chat service's embed page) in the system's browser, with the user's
// e-mail, nickname and plan attached as query parameters.
class CrispService final {
public:
    CrispService() = delete;

    // The chat's website id from the remote configuration; "" when there is none or on failure.
    static QCoro::Task<QString> getWebsiteId();

    enum class Opening {
        opened,
        // No website id is configured: the chat page would open on no chat at all.
        unavailable,
        // The system has no program for the page, or refused to open it.
        notOpened,
    };

    // The chat page's address for the person; none when no website id is configured.
    static QCoro::Task<std::optional<QUrl>> chatPage(
        QString balance, QString expires, QString plan, QString traffic, QString email, QString nickname);

    // Opens the chat page when a website id is configured and the system can open it.
    static QCoro::Task<Opening> openChat(
        QString balance, QString expires, QString plan, QString traffic, QString email, QString nickname);

    // The chat page's address: "website_id" always, the six texts each only when not empty, and
    // "data[segment]" last, form-encoded.
    static QUrl chatUrl(const QString& websiteId, const QString& balance, const QString& expires, const QString& plan,
        const QString& traffic, const QString& email, const QString& nickname);
};
