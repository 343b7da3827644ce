#include "panel/crisp_service.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/service_endpoints.h"
#include "panel/remote_config_service.h"
#include "platform/url_launcher.h"

#include <QList>

#include <utility>

namespace {
// application/x-www-form-urlencoded: letters, digits and "*-._~" stay, a blank becomes "+", every
// other byte of the UTF-8 form is percent-encoded.
QByteArray formEncode(const QString& text)
{
    QByteArray out = QUrl::toPercentEncoding(text, QByteArrayLiteral(" *"));
    out.replace(' ', '+');
    return out;
}
} // namespace

QCoro::Task<QString> CrispService::getWebsiteId()
{
    try {
        const std::optional<QString> id = co_await RemoteConfigService::instance().getCrispWebsiteId();
        co_return id.value_or(QString());
    } catch (...) {
        applog::plain(QStringLiteral("Error fetching Crisp Website ID from remote config: ")
            + failureLogText(std::current_exception()));
    }
    co_return QString();
}

QUrl CrispService::chatUrl(const QString& websiteId, const QString& balance, const QString& expires,
    const QString& plan, const QString& traffic, const QString& email, const QString& nickname)
{
    QList<std::pair<QString, QString>> params {{QStringLiteral("website_id"), websiteId}};
    const std::pair<const char*, const QString*> optional[] = {
        {"user_email", &email},
        {"user_nickname", &nickname},
        {"data[plan]", &plan},
        {"data[expires]", &expires},
        {"data[traffic]", &traffic},
        {"data[balance]", &balance},
    };
    for (const auto& [key, value] : optional)
        if (!value->isEmpty())
            params.append({QString::fromLatin1(key), *value});
    params.append({QStringLiteral("data[segment]"), QStringLiteral("velor_app_user")});

    QByteArray query;
    for (const auto& [key, value] : params) {
        if (!query.isEmpty())
            query += '&';
        query += formEncode(key) + '=' + formEncode(value);
    }
    const QByteArray page = ServiceEndpoints::supportChatPage().toUtf8();
    return QUrl::fromEncoded(page + '?' + query, QUrl::StrictMode);
}

QCoro::Task<CrispService::Opening> CrispService::openChat(
    QString balance, QString expires, QString plan, QString traffic, QString email, QString nickname)
{
    const std::optional<QUrl> url = co_await chatPage(balance, expires, plan, traffic, email, nickname);
    if (!url)
        co_return Opening::unavailable;
    const bool opened = co_await UrlLauncher::instance().open(*url);
    co_return opened ? Opening::opened : Opening::notOpened;
}

QCoro::Task<std::optional<QUrl>> CrispService::chatPage(
    QString balance, QString expires, QString plan, QString traffic, QString email, QString nickname)
{
    const QString websiteId = co_await getWebsiteId();
    if (websiteId.trimmed().isEmpty())
        co_return std::nullopt;
    co_return chatUrl(websiteId, balance, expires, plan, traffic, email, nickname);
}
