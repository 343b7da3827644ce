#include "core/json.h"

namespace json {

namespace {
// Builds the value from the parser's events, with the depth bound and the caller's check; once
// either refuses, parsing stops and the whole document is refused. The parser itself does not
// recurse. An object's members are gathered first and put into it at its end, with room for all
// of them: an order-keeping object copies every member each time it grows.
template <class Value>
class Builder {
public:
    explicit Builder(const ReadCheck* check)
        : check_(check)
    {
    }

    Value result;

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(typename Value::number_integer_t value) { return put(value); }
    bool number_unsigned(typename Value::number_unsigned_t value) { return put(value); }
    bool number_float(typename Value::number_float_t value, const typename Value::string_t&) { return put(value); }
    // Texts and keys are copied, not taken: the parser's buffer then keeps its room for the next
    // token instead of growing again for each one, and a value holds no more room than it needs.
    bool string(const typename Value::string_t& value) { return put(value); }
    bool binary(typename Value::binary_t& value) { return put(Value::binary(std::move(value))); }
    bool start_object(std::size_t) { return open(); }
    bool key(const typename Value::string_t& key)
    {
        open_[depth_ - 1].keys.push_back(key);
        return true;
    }
    bool end_object()
    {
        Open& done = open_[--depth_];
        Value object = Value::object();
        auto& members = object.template get_ref<typename Value::object_t&>();
        if constexpr (requires { members.reserve(done.values.size()); })
            members.reserve(done.values.size());
        // A repeated key keeps its first place and takes the last value, as the library's reader has it.
        for (std::size_t i = 0; i < done.values.size(); ++i)
            members[std::move(done.keys[i])] = std::move(done.values[i]);
        done.clear();
        return add(std::move(object));
    }
    bool start_array(std::size_t) { return open(); }
    bool end_array()
    {
        Open& done = open_[--depth_];
        Value array(typename Value::array_t(
            std::make_move_iterator(done.values.begin()), std::make_move_iterator(done.values.end())));
        done.clear();
        return add(std::move(array));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // The members of a list or object still open. Kept when it closes, with their room, for the
    // next one at that depth: a document of many small objects then allocates little.
    struct Open {
        std::vector<typename Value::string_t> keys;
        std::vector<Value> values;
        void clear()
        {
            keys.clear();
            values.clear();
        }
    };

    bool open()
    {
        if (depth_ >= maxDepth || (check_ && !(*check_)(depth_, true)))
            return false;
        if (depth_ == int(open_.size())) {
            // Room for a usual object's members, so that most never grow.
            open_.emplace_back();
            open_.back().keys.reserve(16);
            open_.back().values.reserve(16);
        }
        ++depth_;
        return true;
    }
    bool put(Value value)
    {
        if (check_ && !(*check_)(depth_, false))
            return false;
        return add(std::move(value));
    }
    bool add(Value value)
    {
        if (depth_ == 0)
            result = std::move(value);
        else
            open_[depth_ - 1].values.push_back(std::move(value));
        return true;
    }

    const ReadCheck* check_;
    std::vector<Open> open_;
    int depth_ = 0;
};

template <class Value>
std::optional<Value> parseBounded(QByteArrayView bytes, const ReadCheck* check)
{
    Builder<Value> builder(check);
    if (!Value::sax_parse(bytes.begin(), bytes.end(), &builder))
        return std::nullopt;
    return std::move(builder.result);
}
} // namespace

std::optional<Json> parse(QByteArrayView bytes)
{
    return parseBounded<Json>(bytes, nullptr);
}

std::optional<Json> parse(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return parse(QByteArrayView(utf8));
}

std::optional<Json> parse(QByteArrayView bytes, const ReadCheck& check)
{
    return parseBounded<Json>(bytes, &check);
}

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

QString dump(const Json& value)
{
    return QString::fromUtf8(dumpBytes(value));
}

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
