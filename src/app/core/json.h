#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// One JSON type for the whole program: keeps the key order of documents (panel answers, core
// documents, stored values) and keeps integers apart from reals.
using Json = nlohmann::ordered_json;

namespace json {

inline std::string toStd(const QString& s)
{
    return s.toStdString();
}
inline QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}
inline QString fromStd(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The deepest nesting of lists and objects that a document may have; a deeper one is refused as
// malformed. Real documents nest under ten levels. Copying, comparing and writing a value recurse
// once a level (about 150 bytes of stack a level optimised, 1 KB under the address sanitizer), so
// this bound keeps such a walk of anything read well inside Windows' 1 MB main-thread stack.
inline constexpr int maxDepth = 128;

// Parses UTF-8 text; none when it is not one complete JSON value or nests deeper than maxDepth.
// Every reader of JSON text goes through these, so none recurses without a bound.
std::optional<Json> parse(QByteArrayView bytes);
std::optional<Json> parse(const QString& text);
// parse() with a further check, called with the nesting depth (0 for the top value) at the start
// of each list or object and at each other value: the document is refused when it returns false.
using ReadCheck = std::function<bool(int depth, bool container)>;
std::optional<Json> parse(QByteArrayView bytes, const ReadCheck& check);
// parse() into an object that does not keep key order, for readers that need no order (an
// order-keeping object copies its members each time it grows).
std::optional<nlohmann::json> parseUnordered(QByteArrayView bytes);

// Compact text as UTF-8 (no blanks), the form used for stored values and request bodies.
QByteArray dumpBytes(const Json& value);
QString dump(const Json& value);
// Indented with two blanks, for files a person may open (core documents).
QByteArray dumpPretty(const Json& value);

// Reads a member of an object; none for a missing member or a value that is not an object.
const Json* member(const Json& object, std::string_view key);

Json fromStringList(const QStringList& list);

// An empty object with room for `members` keys. An ordered object copies (it cannot move) its
// members whenever it grows, so an object that takes large members is made with its final size.
inline Json object(std::size_t members)
{
    Json o = Json::object();
    o.get_ref<Json::object_t&>().reserve(members);
    return o;
}

} // namespace json
