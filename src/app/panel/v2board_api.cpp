#include "panel/v2board_api.h"

#include "core/async.h"
#include "core/json_readers.h"
#include "l10n/tr.h"
#include "panel/user_agent_utils.h"
#include "panel/v2board_api_exception.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace {

// A JSON value's text form: a text unchanged, a number or truth value as written, null as "null".
QString textForm(const Json& value)
{
    if (value.is_null())
        return QStringLiteral("null");
    if (value.is_object() || value.is_array())
        return json::dump(value);
    return json::asString(value);
}

// The charset parameter of a Content-Type value, lower case; empty when none is named.
QByteArray charsetOf(const QByteArray& contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts[i].trimmed();
        if (p.toLower().startsWith("charset=")) {
            QByteArray name = p.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
                name = name.mid(1, name.size() - 2);
            return name.toLower();
        }
    }
    return {};
}

} // namespace

V2BoardApi::V2BoardApi()
    : V2BoardApi(ApiConfig(), Transport())
{
}

V2BoardApi::V2BoardApi(ApiConfig config)
    : V2BoardApi(config, Transport())
{
}

V2BoardApi::V2BoardApi(ApiConfig config, Transport transport)
    : config(config)
    , transport_(std::move(transport))
{
}

QCoro::Task<Json> V2BoardApi::get(QString path, std::optional<Query> query, bool withAuth) const
{
    return send(Method::get, std::move(path), std::move(query), Json(), withAuth, false);
}

QCoro::Task<Json> V2BoardApi::post(QString path, Json body, bool withAuth) const
{
    return send(Method::post, std::move(path), std::nullopt, std::move(body), withAuth, false);
}

QCoro::Task<Json> V2BoardApi::guestStrictPost(QString path, Json body) const
{
    Json answer = co_await post(std::move(path), std::move(body), false);
    const Json* status = json::member(answer, "status");
    if (status && !status->is_null() && textForm(*status).toLower() == u"fail") {
        const Json* message = json::member(answer, "message");
        QString text = message && !message->is_null() ? textForm(*message).trimmed() : QString();
        if (text.isEmpty())
            text = l10n::tr(u"请求失败");
        throw V2BoardApiException(400, text, json::dump(answer));
    }
    co_return answer;
}

QCoro::Task<QUrl> V2BoardApi::buildUri(QString path, std::optional<Query> query) const
{
    QString base = co_await config.getBaseUrl();
    if (base.endsWith(u'/'))
        base.chop(1);
    QUrl url(base + path);
    if (query) {
        QByteArray encoded;
        for (const auto& [key, value] : *query) {
            if (!encoded.isEmpty())
                encoded += '&';
            encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        }
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    co_return url;
}

QCoro::Task<HttpHeaders> V2BoardApi::headers(bool withAuth, bool isPost) const
{
    HttpHeaders h {{"Accept", "application/json"}, {"User-Agent", UserAgentUtils::userAgent().toUtf8()}};
    if (withAuth) {
        // From the caches, which every change of the sign-in in this process goes through: the
        // store is read when they are not loaded, and again for a lost token (send). A keychain
        // read for every request cost a D-Bus round trip each, and the system's secret-service
        // library keeps about a kilobyte of every one.
        const std::optional<QString> token = co_await config.getToken();
        const std::optional<QString> auth = co_await config.getAuthData();
        const bool hasToken = token && !token->isEmpty();
        const bool hasAuth = auth && !auth->isEmpty();
        if (hasToken)
            h.emplaceBack("api_key", token->toUtf8());
        else if (hasAuth)
            h.emplaceBack("api_key", auth->toUtf8());
        if (hasAuth)
            h.emplaceBack("Authorization", auth->toUtf8());
    }
    if (isPost)
        h.emplaceBack("Content-Type", "application/json");
    co_return h;
}

QCoro::Task<Json> V2BoardApi::send(
    Method method, QString path, std::optional<Query> query, Json body, bool withAuth, bool repeated) const
{
    // A copy: the caller's instance may be gone before the answer arrives.
    const V2BoardApi self = *this;
    for (int n = 0;; ++n) {
        std::exception_ptr failure;
        bool retryable = false;
        bool lostToken = false;
        try {
            HttpAttemptOptions attempt;
            attempt.url = co_await self.buildUri(path, query);
            attempt.headers = co_await self.headers(withAuth, method == Method::post);
            attempt.limit = self.transport_.attemptLimit;
            // Redirects only within the origin: the sign-in headers never go to another host.
            attempt.redirects = QNetworkRequest::SameOriginRedirectPolicy;
            if (method == Method::post) {
                attempt.method = "POST";
                attempt.body = json::dumpBytes(body);
            }
            const HttpResponse response = co_await httpAttempt(std::move(attempt));
            if (withAuth && !repeated && response.status == 403) {
                lostToken = decodeText(response).contains(QLatin1String("token is null"));
            }
            if (!lostToken)
                co_return handle(response);
        } catch (const HttpTransportError& e) {
            failure = std::current_exception();
            const bool socketOrHandshake
                = e.kind() == NetworkError::Kind::socket || e.kind() == NetworkError::Kind::handshake;
            retryable = method == Method::get ? socketOrHandshake : e.beforeSending();
        } catch (...) {
            failure = std::current_exception();
        }

        if (lostToken) {
            // The whole request once more with reloaded caches; its outcome is final.
            co_await self.config.refreshAuthCache();
            co_return co_await self.send(method, path, query, body, withAuth, true);
        }
        if (!retryable || n == 2)
            std::rethrow_exception(failure);
        co_await async::wait(self.transport_.wait, std::chrono::milliseconds {1000 * (n + 1)});
    }
}

QString V2BoardApi::decodeText(const HttpResponse& response)
{
    const QByteArray contentType = response.header("Content-Type").value_or(QByteArray());
    const QByteArray charset = charsetOf(contentType);
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    std::optional<QStringDecoder> decoder;
    if (!charset.isEmpty()) {
        QStringDecoder named(charset.constData(), QStringDecoder::Flag::Stateless);
        if (named.isValid())
            decoder.emplace(std::move(named));
    }
    if (!decoder)
        decoder.emplace(mime == "application/json" ? QStringDecoder::Utf8 : QStringDecoder::Latin1,
            QStringDecoder::Flag::Stateless);
    QString text = decoder->decode(response.body);
    if (decoder->hasError()) {
        applog::line(u"[Panel]",
            QStringLiteral("The answer is not valid %1 text")
                .arg(charset.isEmpty() ? QStringLiteral("UTF-8") : QString::fromLatin1(charset)));
        throw FormatError(l10n::tr(u"服务器返回的数据无法识别"));
    }
    return text;
}

Json V2BoardApi::handle(const HttpResponse& response)
{
    const QString text = decodeText(response);
    const int status = response.status;
    if (status >= 500) {
        throw V2BoardApiException(
            status, extractErrorMessage(text).value_or(l10n::tr(u"服务器繁忙，请稍后重试")), text);
    }
    if (status >= 400) {
        QString message = extractErrorMessage(text).value_or(text);
        if (message.isEmpty())
            message = l10n::tr(u"请求失败");
        throw V2BoardApiException(status, message, text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    }
    if (text.isEmpty())
        return Json {{"status", status}};
    std::optional<Json> parsed = json::parse(text);
    if (!parsed)
        return Json {{"data", text.toStdString()}};
    if (parsed->is_object())
        return std::move(*parsed);
    return Json {{"data", std::move(*parsed)}};
}

std::optional<QString> V2BoardApi::extractErrorMessage(const QString& raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (const std::optional<Json> parsed = json::parse(text); parsed && parsed->is_object()) {
        if (const Json* errors = json::member(*parsed, "errors"); errors && errors->is_object()) {
            for (const auto& [field, value] : errors->items()) {
                if (value.is_array() && !value.empty() && !value.front().is_null()) {
                    const QString first = textForm(value.front()).trimmed();
                    if (!first.isEmpty())
                        return first;
                } else if (value.is_string()) {
                    const QString s = json::fromStd(value.get_ref<const std::string&>()).trimmed();
                    if (!s.isEmpty())
                        return s;
                }
            }
        }
        if (const Json* message = json::member(*parsed, "message"); message && !message->is_null()) {
            const QString s = textForm(*message).trimmed();
            if (!s.isEmpty())
                return s;
        }
    }
    static const QRegularExpression title(
        QStringLiteral("<title>([^<]+)</title>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression h1(QStringLiteral("<h1>([^<]+)</h1>"), QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpression* re : {&title, &h1}) {
        const QRegularExpressionMatch m = re->match(text);
        // A heading of blanks only says nothing; look further.
        if (m.hasMatch() && !m.captured(1).trimmed().isEmpty())
            return m.captured(1).trimmed();
    }
    return std::nullopt;
}
