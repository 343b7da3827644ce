#include "engine/doh_resolver.h"

#include "core/service_slot.h"

#include "core/build_settings.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/log.h"
#include "panel/http_attempt.h"
#include "panel/user_agent_utils.h"

#include <QUrl>

namespace {
constexpr QStringView tag = u"[DoH]";

// Answers are outside input: keep console lines short and on one line.
QString excerpt(const QByteArray& body)
{
    QString text = QString::fromUtf8(body.left(300));
    text.replace(u'\n', u' ').replace(u'\r', u' ');
    return body.size() > 300 ? text + QStringLiteral("…") : text;
}
} // namespace

QList<DohResolver::Server> DohResolver::servers()
{
    if (const QList<Server>* given = ServiceSlot<const QList<Server>>::find(); given && !given->isEmpty())
        return *given;
    return {{buildsettings::engineDohPrimaryName, buildsettings::engineDohPrimaryUrl},
        {buildsettings::engineDohSecondaryName, buildsettings::engineDohSecondaryUrl}};
}

bool DohResolver::isValidIp(const QString& text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

QCoro::Task<std::optional<QString>> DohResolver::resolveWithServer(
    QString url, QString host, std::chrono::milliseconds limit)
{
    // The host name comes from the subscription: it is sent encoded, never spliced into the query.
    QUrl address(url);
    address.setQuery(
        QStringLiteral("name=") + QString::fromLatin1(QUrl::toPercentEncoding(host)) + QStringLiteral("&type=A"),
        QUrl::StrictMode);
    HttpAttemptOptions options;
    options.url = address;
    options.headers = {{"Accept", "application/dns-json"}, {"User-Agent", UserAgentUtils::userAgent().toUtf8()}};
    options.limit = limit;
    options.redirects = QNetworkRequest::ManualRedirectPolicy;
    // A DNS message is at most 64 KiB; its JSON form a few times that.
    options.maxBodyBytes = 256 * 1024;
    const HttpResponse response = co_await httpAttempt(std::move(options));

    applog::line(tag, QStringLiteral("Response status: ") + QString::number(response.status));
    if (response.status != 200)
        co_return std::nullopt;

    // The first A record whose data is a valid dotted IPv4 address.
    enum class Outcome { found, none, unreadable } outcome = Outcome::none;
    QString ip;
    const auto body = json::parse(QByteArrayView(response.body));
    const Json* answers = body ? json::member(*body, "Answer") : nullptr;
    if (!body || !body->is_object() || (answers && !answers->is_null() && !answers->is_array())) {
        outcome = Outcome::unreadable;
    } else if (answers && answers->is_array()) {
        for (const Json& entry : *answers) {
            const Json* type = json::member(entry, "type");
            if (!type || !type->is_number() || type->get<double>() != 1)
                continue;
            const Json* data = json::member(entry, "data");
            if (!data || !data->is_string()) {
                outcome = Outcome::unreadable;
                break;
            }
            ip = QString::fromStdString(data->get<std::string>());
            if (isValidIp(ip)) {
                outcome = Outcome::found;
                break;
            }
        }
    }
    if (outcome == Outcome::found)
        co_return ip;
    if (outcome == Outcome::unreadable)
        applog::line(tag, QStringLiteral("Failed to parse response: ") + excerpt(response.body));
    else
        applog::line(tag, QStringLiteral("No valid A record in response: ") + excerpt(response.body));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> DohResolver::resolve(QString host)
{
    applog::line(tag, QStringLiteral("Starting resolution for: ") + host);
    for (const Server& server : servers()) {
        applog::line(
            tag, QStringLiteral("Trying ") + server.name + QStringLiteral(" (") + server.url + QStringLiteral(")..."));
        try {
            const auto ip = co_await resolveWithServer(server.url, host);
            if (ip) {
                applog::line(tag,
                    QStringLiteral("✓ Resolved ") + host + QStringLiteral(" -> ") + *ip + QStringLiteral(" via ")
                        + server.name);
                co_return ip;
            }
            applog::line(tag, QStringLiteral("✗ ") + server.name + QStringLiteral(" returned no result"));
        } catch (...) {
            applog::line(tag,
                QStringLiteral("✗ ") + server.name + QStringLiteral(" failed: ")
                    + failureLogText(std::current_exception()));
        }
    }
    applog::line(tag, QStringLiteral("All DoH servers failed for ") + host);
    co_return std::nullopt;
}
