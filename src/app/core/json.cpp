#include "core/json.h"

namespace json {

namespace {
// Reads with the depth bound and the caller's check. The parser itself does not recurse; once the
// check fails nothing more is built, and the whole document is refused.
template <class Value>
std::optional<Value> parseBounded(QByteArrayView bytes, const ReadCheck* check)
{
    bool refused = false;
    const typename Value::parser_callback_t callback
        = [&](int depth, typename Value::parse_event_t event, Value&) {
              if (refused)
                  return false;
              using Event = typename Value::parse_event_t;
              const bool container = event == Event::object_start || event == Event::array_start;
              if (container && depth >= maxDepth)
                  refused = true;
              else if ((container || event == Event::value) && check && !(*check)(depth, container))
                  refused = true;
              return !refused;
          };
    Value value = Value::parse(bytes.begin(), bytes.end(), callback, /*allow_exceptions=*/false);
    if (refused || value.is_discarded())
        return std::nullopt;
    return value;
}
} // namespace

std::optional<Json> parse(QByteArrayView bytes) { return parseBounded<Json>(bytes, nullptr); }

std::optional<Json> parse(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return parse(QByteArrayView(utf8));
}

std::optional<Json> parse(QByteArrayView bytes, const ReadCheck& check) { return parseBounded<Json>(bytes, &check); }

std::optional<nlohmann::json> parseUnordered(QByteArrayView bytes)
{
    return parseBounded<nlohmann::json>(bytes, nullptr);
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
