#include "core/json.h"

namespace json {

namespace {
// Whether no list or object in `bytes` opens inside `limit` others. For a well-formed document
// this is its depth; for any other the parser refuses it anyway.
bool nestsWithin(QByteArrayView bytes, int limit)
{
    int depth = 0;
    bool inText = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inText) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Reads with the depth bound and the caller's check. The parser itself does not recurse; once the
// check fails nothing more is built, and the whole document is refused. Without a check the depth
// is looked at first and the parser runs without a callback, which makes it about twice as fast.
template <class Value>
std::optional<Value> parseBounded(QByteArrayView bytes, const ReadCheck* check)
{
    if (!check) {
        if (!nestsWithin(bytes, maxDepth))
            return std::nullopt;
        Value value = Value::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
        if (value.is_discarded())
            return std::nullopt;
        return value;
    }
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
