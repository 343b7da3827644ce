#include "panel/error_text.h"

#include "core/errors.h"
#include "core/log.h"
#include "l10n/tr.h"

QString errorText(std::exception_ptr error)
{
    if (!error)
        return {};
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutError&) {
        return l10n::tr(u"请求超时，请稍后重试");
    } catch (const NetworkError&) {
        return l10n::tr(u"网络连接失败，请检查网络后重试");
    } catch (const FormatError& e) {
        return e.message();
    } catch (const TypeError& e) {
        // An answer of an unexpected shape: the detail is for the log, not for the user.
        applog::line(u"[Panel]", e.message());
        return l10n::tr(u"服务器返回的数据无法识别");
    } catch (...) {
        text = failureText(std::current_exception());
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
