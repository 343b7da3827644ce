#include "panel/notice.h"

#include "core/json_readers.h"

#include <QRegularExpression>

#include <limits>

namespace {

// The text form of a list element: texts as they are, other values as their JSON text.
QString elementText(const Json& value)
{
    if (auto text = json::asStringOrNull(value))
        return *text;
    return json::dump(value); // null, an object or a list
}

qint64 secondsToMs(qint64 seconds)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max() / 1000;
    constexpr qint64 min = std::numeric_limits<qint64>::min() / 1000;
    return qBound(min, seconds, max) * 1000;
}

QString decodeNumericEntities(const QString& text)
{
    static const QRegularExpression entity(QStringLiteral(R"(&#(x[0-9a-fA-F]+|[0-9]+);)"));
    QString out;
    qsizetype last = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QStringView digits = m.capturedView(1);
        const bool hex = digits.startsWith(u'x');
        const QStringView body = hex ? digits.mid(1) : digits;
        const int base = hex ? 16 : 10;
        // Stop as soon as the value leaves the code point range, so that long digit runs cannot overflow.
        char32_t value = 0;
        bool inRange = true;
        for (QChar c : body) {
            const int d = c.isDigit() ? c.unicode() - u'0' : (c.toLower().unicode() - u'a' + 10);
            value = value * char32_t(base) + char32_t(d);
            if (value >= 0x110000) {
                inRange = false;
                break;
            }
        }
        out += QStringView(text).mid(last, m.capturedStart(0) - last);
        // A lone surrogate is no character; such an entity stays as written.
        if (inRange && value > 0 && !(value >= 0xD800 && value <= 0xDFFF))
            out += QString::fromUcs4(&value, 1);
        else
            out += m.capturedView(0);
        last = m.capturedEnd(0);
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

Notice Notice::fromJson(const Json& map)
{
    Notice notice;
    notice.id_ = json::asInt(json::member(map, "id"));
    notice.title_ = json::asString(json::member(map, "title"));
    notice.content_ = json::asString(json::member(map, "content"));
    notice.imgUrl_ = json::asStringOrNull(json::member(map, "img_url"));
    notice.createdAt_ = QDateTime::fromMSecsSinceEpoch(secondsToMs(json::asInt(json::member(map, "created_at"))));
    notice.tags_ = readTags(json::member(map, "tags"));
    return notice;
}

QStringList Notice::readTags(const Json* value)
{
    QStringList tags;
    if (!value)
        return tags;
    if (value->is_array()) {
        for (const Json& element : *value)
            tags << elementText(element);
    } else if (value->is_string()) {
        static const QRegularExpression separators(QStringLiteral("[,，]"));
        for (const QString& piece : json::asString(*value).split(separators)) {
            const QString tag = piece.trimmed();
            if (!tag.isEmpty())
                tags << tag;
        }
    }
    return tags;
}

bool Notice::isPopup() const
{
    for (const QString& tag : tags_) {
        const QString t = tag.trimmed();
        if (t == u"弹窗" || t.toLower() == u"popup")
            return true;
    }
    return false;
}

QString noticeHtmlToText(const QString& html)
{
    using RE = QRegularExpression;
    static const RE comment(QStringLiteral(R"(<!--[\s\S]*?-->)"));
    static const RE lineBreak(QStringLiteral(R"(<\s*br\s*/?\s*>)"), RE::CaseInsensitiveOption);
    static const RE blockEnd(
        QStringLiteral(R"(<\s*/\s*(p|div|li|h[1-6]|tr|blockquote|pre)\s*>)"), RE::CaseInsensitiveOption);
    static const RE tag(QStringLiteral(R"(<[^>]*>)"));
    static const RE blanksBeforeBreak(QStringLiteral("[ \\t]+\\n"));
    static const RE manyBreaks(QStringLiteral("\\n{3,}"));

    QString text = html;
    text.remove(comment);
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(blockEnd, QStringLiteral("\n"));
    text.remove(tag);
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text = decodeNumericEntities(text);
    text.remove(u'\r');
    text.replace(blanksBeforeBreak, QStringLiteral("\n"));
    text.replace(manyBreaks, QStringLiteral("\n\n"));
    return text.trimmed();
}
