/*
 * Builds an account from a panel answer whose fields may be missing or loosely typed, and checks
 * user names and e-mail addresses. fromJson picks the object to read, then passes the fields
 * through textOf and truthOf, which settle absent and odd values in one place.
 */
#include "panel/account_profile.h"

#include "core/build_settings.h"
#include "core/json_readers.h"

#include <optional>

namespace {

// PCRE's "$" also matches before a final line break; a match must cover the whole text.
bool matchesWhole(const QRegularExpression& re, const QString& text)
{
    const QRegularExpressionMatch match = re.match(text);
    return match.hasMatch() && match.capturedStart(0) == 0 && match.capturedEnd(0) == text.size();
}

} // namespace

const QRegularExpression& AccountProfile::emailRe()
{
    // Unicode-aware \s, so that a full-width or non-breaking blank does not pass as part of an address.
    static const QRegularExpression re(
        QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& AccountProfile::usernameRe()
{
    static const QRegularExpression re(QStringLiteral(R"(^(?=.*[A-Za-z])[A-Za-z0-9_]{3,24}$)"));
    return re;
}

bool AccountProfile::isValidUsername(const QString& text)
{
    // Blanks around the name are ignored here, unlike in the e-mail check, so a caller that uses
    // the text must trim it itself.
    return matchesWhole(usernameRe(), text.trimmed());
}

bool AccountProfile::isValidEmail(const QString& text)
{
    return matchesWhole(emailRe(), text);
}

bool AccountProfile::isPlaceholderAddress(const QString& address)
{
    // Without a configured domain the suffix below would be a bare "@", so no address counts as a
    // placeholder.
    const QString& domain = buildsettings::telegramPlaceholderEmailDomain;
    if (domain.isEmpty())
        return false;
    // The "@" keeps out longer domains that merely end in the same letters.
    return address.toLower().endsWith(u'@' + domain.toLower());
}

QString AccountProfile::textOf(const Json* value)
{
    if (!value || value->is_null())
        return QString();
    if (auto text = json::asStringOrNull(*value))
        return *text;
    return json::dump(*value); // an object or a list
}

// Null, lists, objects and unknown words such as "yes" give the fallback, but an empty or blank
// string counts as false.
bool AccountProfile::truthOf(const Json* value, bool fallback)
{
    if (!value)
        return fallback;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return json::asBool(*value, fallback);
    if (value->is_string()) {
        const QString text = json::asString(*value).trimmed().toLower();
        if (text == u"1" || text == u"true")
            return true;
        if (text == u"0" || text == u"false" || text.isEmpty())
            return false;
    }
    return fallback;
}

AccountProfile AccountProfile::fromJson(const Json& answer)
{
    const Json* data = json::member(answer, "data");
    const Json& source = data && data->is_object() ? *data : answer;

    const QString address = textOf(json::member(source, "email"));
    const bool placeholder
        = truthOf(json::member(source, "is_placeholder_email"), false) || isPlaceholderAddress(address);

    std::optional<qint64> telegramId;
    const Json* tg = json::member(source, "telegram_id");
    // The id may come as a number or as text; a missing one goes through textOf as an empty
    // string.
    if (tg && tg->is_number())
        telegramId = json::asIntOrNull(*tg);
    else
        telegramId = json::parseIntLiteral(textOf(tg).trimmed());

    AccountProfile profile;
    profile.accountId_ = textOf(json::member(source, "account_id"));
    profile.username_ = textOf(json::member(source, "username"));
    // A missing has_password counts as true. A missing telegram_bound is derived from the id: 42
    // gives true, while 0 or no id gives false.
    profile.hasPassword_ = truthOf(json::member(source, "has_password"), true);
    profile.telegramBound_ = truthOf(json::member(source, "telegram_bound"), telegramId && *telegramId >= 1);
    // A placeholder is dropped, so the page treats the account as having no address bound.
    profile.email_ = placeholder ? QString() : address;
    return profile;
}
