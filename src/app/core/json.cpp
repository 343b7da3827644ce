#include "core/json.h"

namespace json {

std::optional<Json> parse(QByteArrayView bytes)
{
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<Json> parse(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return parse(QByteArrayView(utf8));
}

QByteArray dumpBytes(const Json& value)
{
    // Invalid UTF-8 inside a string is replaced rather than thrown: stored values must always write.
    const std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QString dump(const Json& value) { return QString::fromUtf8(dumpBytes(value)); }

QByteArray dumpPretty(const Json& value)
{
    const std::string s = value.dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

const Json* member(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

Json fromStringList(const QStringList& list)
{
    Json out = Json::array();
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

} // namespace json
