#include "panel/error_text.h"

#include "core/errors.h"
#include "core/log.h"
#include "l10n/tr.h"
#include "panel/http_attempt.h"
#include "panel/reply_body_limit.h"
#include "panel/v2board_api_exception.h"

#include <QRegularExpression>

#include <optional>

namespace {

struct Refusal {
    int statusCode;
    QString message;
};

std::optional<Refusal> refusalIn(const std::exception_ptr& error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const V2BoardApiException& refused) {
        return Refusal {refused.statusCode(), refused.message()};
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

QString errorText(std::exception_ptr error)
{
    if (!error)
        return {};
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutError&) {
        return l10n::tr(u"请求超时，请稍后重试");
    } catch (const AnswerTooLargeError& e) {
        return l10n::trf(u"服务器返回的数据过大（超过 {n} MB）",
            {{QStringLiteral("n"), QString::number(e.maxBytes() / (1024 * 1024))}});
    } catch (const HttpTransportError& e) {
        if (e.redirectRefused())
            return l10n::tr(u"服务器的应答无法跟随（重定向循环或跳转到了不允许的地址）");
        return l10n::tr(u"网络连接失败，请检查网络后重试");
    } catch (const NetworkError&) {
        return l10n::tr(u"网络连接失败，请检查网络后重试");
    } catch (const FormatError& e) {
        return e.message();
    } catch (const TypeError& e) {
        // An answer of an unexpected shape: the detail is for the log, not for the user.
        applog::line(u"[Panel]", e.message());
        return l10n::tr(u"服务器返回的数据无法识别");
    } catch (...) {
        text = failureLogText(std::current_exception());
    }
    for (QLatin1StringView prefix :
        {QLatin1StringView("Exception: "), QLatin1StringView("Exception:"), QLatin1StringView("Error: ")}) {
        if (text.startsWith(prefix)) {
            qsizetype i = prefix.size();
            while (i < text.size() && text.at(i).isSpace())
                ++i;
            return text.mid(i);
        }
    }
    return text;
}

std::optional<QString> reasonText(std::exception_ptr error)
{
    // The plain failures that word what they met keep it: the reason is at the bottom.
    for (int depth = 0; error && depth < 16; ++depth) {
        try {
            std::rethrow_exception(error);
        } catch (const PlainException& e) {
            if (!e.cause())
                return std::nullopt;
            error = e.cause();
            continue;
        } catch (const AnswerTooLargeError&) {
        } catch (const HttpTransportError& e) {
            if (!e.redirectRefused())
                return std::nullopt;
        } catch (const TypeError&) {
        } catch (const FormatError&) {
        } catch (...) {
            return std::nullopt;
        }
        return errorText(error);
    }
    return std::nullopt;
}

std::optional<QString> panelRefusalText(std::exception_ptr error)
{
    const std::optional<Refusal> refusal = refusalIn(error);
    return refusal ? std::optional(refusal->message) : std::nullopt;
}

QString refusalTextOr(std::exception_ptr error, const QString& otherwise)
{
    return panelRefusalText(error).value_or(otherwise);
}

QString refusalText(std::exception_ptr error)
{
    const std::optional<Refusal> refusal = refusalIn(error);
    return refusal ? refusal->message : errorText(error);
}

QString translatedRefusalTextOr(std::exception_ptr error, const QString& otherwise)
{
    const std::optional<Refusal> refusal = refusalIn(error);
    return refusal ? l10n::tr(refusal->message) : otherwise;
}

QString translatedRefusalText(std::exception_ptr error)
{
    const std::optional<Refusal> refusal = refusalIn(error);
    return refusal ? l10n::tr(refusal->message) : errorText(error);
}

QString codeRequestErrorText(std::exception_ptr error)
{
    static const QRegularExpression cjk(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    const std::optional<Refusal> refusal = refusalIn(error);
    if (refusal && refusal->statusCode == 429 && !cjk.match(refusal->message).hasMatch())
        return l10n::tr(u"请求过于频繁，请稍后再试");
    return translatedRefusalText(error);
}

QString detailedErrorText(std::exception_ptr error)
{
    return failureLogText(error);
}
