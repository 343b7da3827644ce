#include "routing/routing_settings.h"
#include "core/hex_digit.h"

#include "routing/stored_json.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

RoutingSettings RoutingSettings::copyWith(const Changes& c) const
{
    RoutingSettings s = *this;
    if (c.direction)
        s.direction_ = *c.direction;
    if (c.entries)
        s.entries_ = *c.entries;
    if (c.presets)
        s.presets_ = *c.presets;
    if (c.blacklistInGlobal)
        s.blacklistInGlobal_ = *c.blacklistInGlobal;
    if (c.blacklistEnabled)
        s.blacklistEnabled_ = *c.blacklistEnabled;
    if (c.whitelistEnabled)
        s.whitelistEnabled_ = *c.whitelistEnabled;
    if (c.blacklistSwitchUpdatedAt)
        s.blacklistSwitchUpdatedAt_ = *c.blacklistSwitchUpdatedAt;
    if (c.whitelistSwitchUpdatedAt)
        s.whitelistSwitchUpdatedAt_ = *c.whitelistSwitchUpdatedAt;
    return s;
}

QList<CustomEntry> RoutingSettings::liveEntries() const
{
    QList<CustomEntry> out;
    for (const CustomEntry& e : entries_)
        if (!e.deleted())
            out << e;
    return out;
}

QList<CustomEntry> RoutingSettings::activeEntries() const
{
    QList<CustomEntry> out;
    for (const CustomEntry& e : entries_)
        if (isActive(e))
            out << e;
    return out;
}

bool RoutingSettings::presetOn(const RoutingPreset& preset) const
{
    auto it = presets_.constFind(preset.id);
    return it != presets_.constEnd() ? *it : preset.defaultOn;
}

Json RoutingSettings::toJson() const
{
    Json o = json::object(9);
    o["schema"] = 1;
    o["direction"] = routing::memberNameAscii(direction_);
    Json list = Json::array();
    for (const CustomEntry& e : entries_)
        list.push_back(e.toJson());
    o["entries"] = std::move(list);
    Json presets = json::object(std::size_t(presets_.size()));
    for (auto it = presets_.constBegin(); it != presets_.constEnd(); ++it)
        presets[json::toStd(it.key())] = it.value();
    o["presets"] = std::move(presets);
    o["blacklistInGlobal"] = blacklistInGlobal_;
    o["blacklistEnabled"] = blacklistEnabled_;
    o["whitelistEnabled"] = whitelistEnabled_;
    o["blacklistSwitchUpdatedAt"] = blacklistSwitchUpdatedAt_;
    o["whitelistSwitchUpdatedAt"] = whitelistSwitchUpdatedAt_;
    return o;
}

namespace {

// Writes the stored text straight from the values, as json::dump(toJson()) would: the same keys in
// the same order, and every value written by nlohmann's serializer. A settings value of a few
// thousand entries is encoded at every change, and building its document first costs several times
// the writing.
class StoredWriter final {
public:
    StoredWriter()
        : serializer_(nlohmann::detail::output_adapter<char, std::string>(out_), ' ', Json::error_handler_t::replace)
    {
    }

    // Punctuation and keys, which are ASCII.
    void raw(std::string_view text) { out_.append(text); }

    void value(const Json& value) { serializer_.dump(value, false, false, 0); }

    void text(const QString& text)
    {
        const char16_t* data = QStringView(text).utf16();
        const qsizetype n = text.size();
        // Printable ASCII without a quote or a backslash is written as it is, as the serializer would.
        const std::size_t at = out_.size();
        out_.resize(at + std::size_t(n) + 2);
        char* o = out_.data() + at;
        *o++ = '"';
        bool plain = true;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = data[i];
            plain &= c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\';
            o[i] = char(c);
        }
        o[n] = '"';
        if (plain)
            return;
        out_.resize(at);
        // One string reused for every other text.
        std::string& s = scratch_.get_ref<std::string&>();
        s = json::toStd(text);
        value(scratch_);
    }

    void member(std::string_view key, const QString& text)
    {
        raw(key);
        this->text(text);
    }

    // Switches, numbers and member names, written as the serializer writes them.
    template <typename T>
    void member(std::string_view key, T scalar)
    {
        raw(key);
        if constexpr (std::is_same_v<T, bool>) {
            raw(scalar ? "true" : "false");
        } else if constexpr (std::is_integral_v<T>) {
            char digits[24];
            out_.append(digits, std::to_chars(digits, digits + sizeof digits, scalar).ptr);
        } else {
            out_ += '"';
            out_ += scalar; // ASCII, nothing to escape
            out_ += '"';
        }
    }

    std::string& out() { return out_; }

private:
    std::string out_;
    Json scratch_ = std::string();
    nlohmann::detail::serializer<Json> serializer_;
};

} // namespace

QString RoutingSettings::encode() const
{
    StoredWriter w;
    w.out().reserve(std::size_t(256 + 160 * entries_.size()));
    w.member("{\"schema\":", 1);
    w.member(",\"direction\":", routing::memberNameAscii(direction_));
    w.raw(",\"entries\":[");
    bool first = true;
    for (const CustomEntry& e : entries_) {
        // The members of CustomEntry::toJson, in its order.
        w.raw(first ? "{" : ",{");
        first = false;
        w.member("\"v\":", e.value());
        w.member(",\"k\":", routing::memberNameAscii(e.kind()));
        w.member(",\"a\":", routing::memberNameAscii(e.action()));
        w.member(",\"e\":", e.enabled());
        if (!e.note().isEmpty())
            w.member(",\"n\":", e.note());
        w.member(",\"t\":", e.updatedAt());
        if (!e.id().isEmpty())
            w.member(",\"id\":", e.id());
        if (e.deleted())
            w.member(",\"d\":", true);
        if (!e.deviceId().isEmpty())
            w.member(",\"dev\":", e.deviceId());
        w.raw("}");
    }
    w.raw("]");
    // Few members: written from the object toJson makes, so that ids written alike stay one key.
    Json presets = json::object(std::size_t(presets_.size()));
    for (auto it = presets_.constBegin(); it != presets_.constEnd(); ++it)
        presets[json::toStd(it.key())] = it.value();
    w.raw(",\"presets\":");
    w.value(presets);
    w.member(",\"blacklistInGlobal\":", blacklistInGlobal_);
    w.member(",\"blacklistEnabled\":", blacklistEnabled_);
    w.member(",\"whitelistEnabled\":", whitelistEnabled_);
    w.member(",\"blacklistSwitchUpdatedAt\":", blacklistSwitchUpdatedAt_);
    w.member(",\"whitelistSwitchUpdatedAt\":", whitelistSwitchUpdatedAt_);
    w.raw("}");
    const std::string& out = w.out();
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

RoutingSettings RoutingSettings::decode(const QString& text)
{
    return tryDecode(text).value_or(RoutingSettings());
}

namespace {

// Strings reach the reader as UTF-8 from nlohmann's lexer or as UTF-16 views of the text itself.
QString textOf(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
// As QString::fromUtf8, which drops one byte order mark at the start.
QString textOf(QStringView s)
{
    if (!s.isEmpty() && s.front() == u'\uFEFF')
        s = s.mid(1);
    return s.toString();
}
bool sameAscii(std::string_view s, std::string_view ascii)
{
    return s == ascii;
}
bool sameAscii(QStringView s, std::string_view ascii)
{
    if (std::size_t(s.size()) != ascii.size())
        return false;
    for (std::size_t i = 0; i < ascii.size(); ++i)
        if (s[qsizetype(i)].unicode() != char16_t(ascii[i]))
            return false;
    return true;
}

// Reads the stored text straight into a value, without building a document first (a stored
// settings text of a few thousand entries is read at every start and after every sync). The rules
// are those of CustomEntry::fromJson and decode: a "must" that is broken makes the whole text
// unreadable, an entry that breaks one of its own rules is skipped, and unknown keys are passed over.
// Every event answers false when the text is to be refused.
template <typename Text>
class SettingsReader final {
public:
    struct Result {
        RoutingDirection direction = RoutingDirection::outbound;
        QList<CustomEntry> entries;
        QMap<QString, bool> presets;
        bool blacklistInGlobal = true;
        bool blacklistEnabled = true;
        bool whitelistEnabled = true;
        qint64 blacklistSwitchUpdatedAt = 0;
        qint64 whitelistSwitchUpdatedAt = 0;
    };
    Result result;

    bool null() { return scalar(Scalar::null); }
    bool boolean(bool value)
    {
        bool_ = value;
        return scalar(Scalar::boolean);
    }
    bool number(qint64 value)
    {
        number_ = value;
        return scalar(Scalar::number);
    }
    bool string(Text value)
    {
        string_ = value;
        return scalar(Scalar::text);
    }
    bool other() { return scalar(Scalar::other); }

    bool key(Text key)
    {
        if (skip_ > 0)
            return true;
        switch (level_) {
        case Level::top:
            topKey_ = topKeyOf(key);
            break;
        case Level::presets:
            presetKey_ = textOf(key);
            break;
        case Level::entry:
            entryKey_ = entryKeyOf(key);
            break;
        default:
            break;
        }
        return true;
    }

    bool open(bool object)
    {
        if (skip_ > 0) {
            ++skip_;
            return true;
        }
        switch (level_) {
        case Level::before:
            if (!object)
                return false;
            level_ = Level::top;
            return true;
        case Level::top:
            switch (topKey_) {
            case TopKey::entries:
                if (object)
                    return false;
                result.entries.clear();
                level_ = Level::entries;
                return true;
            case TopKey::presets:
                if (!object)
                    return false;
                result.presets.clear();
                level_ = Level::presets;
                return true;
            case TopKey::direction:
            case TopKey::other:
                skip_ = 1;
                return true;
            default:
                return false; // a switch or a time that is no scalar
            }
        case Level::entries:
            if (!object)
                return false;
            entry_ = {};
            level_ = Level::entry;
            return true;
        case Level::presets:
            result.presets.insert(presetKey_, false);
            skip_ = 1;
            return true;
        case Level::entry:
            entryField(Scalar::other);
            skip_ = 1;
            return true;
        case Level::after:
            return false;
        }
        return false;
    }

    bool close()
    {
        if (skip_ > 0) {
            --skip_;
            return true;
        }
        switch (level_) {
        case Level::top:
            level_ = Level::after;
            done_ = true;
            break;
        case Level::entries:
        case Level::presets:
            level_ = Level::top;
            break;
        case Level::entry:
            if (entry_.valid && entry_.value && entry_.kind && entry_.action)
                result.entries.emplaceBack(std::move(*entry_.value), *entry_.kind, *entry_.action, entry_.enabled,
                    std::move(entry_.note), entry_.updatedAt, std::move(entry_.id), entry_.deleted,
                    std::move(entry_.deviceId));
            level_ = Level::entries;
            break;
        default:
            return false;
        }
        return true;
    }

    bool complete() const { return done_; }

private:
    enum class Level { before, top, entries, presets, entry, after };
    enum class TopKey {
        other,
        direction,
        entries,
        presets,
        blacklistInGlobal,
        blacklistEnabled,
        whitelistEnabled,
        blacklistTime,
        whitelistTime
    };
    enum class Scalar { null, boolean, number, text, other };
    enum class EntryKey { other, value, kind, action, enabled, note, id, device, time, deleted };

    // The value the key names in the table, or `none`.
    template <typename K, std::size_t N>
    static K named(const std::pair<std::string_view, K> (&keys)[N], Text key, K none)
    {
        for (const auto& [name, k] : keys)
            if (sameAscii(key, name))
                return k;
        return none;
    }

    static EntryKey entryKeyOf(Text key)
    {
        static const std::pair<std::string_view, EntryKey> keys[] = {
            {"v", EntryKey::value},
            {"k", EntryKey::kind},
            {"a", EntryKey::action},
            {"e", EntryKey::enabled},
            {"n", EntryKey::note},
            {"id", EntryKey::id},
            {"dev", EntryKey::device},
            {"t", EntryKey::time},
            {"d", EntryKey::deleted},
        };
        return named(keys, key, EntryKey::other);
    }

    // The member of that stored name, compared without making a QString.
    template <typename E, std::size_t N>
    static std::optional<E> enumOf(Text name)
    {
        for (std::size_t i = 0; i < N; ++i)
            if (sameAscii(name, routing::memberNameAscii(E(i))))
                return E(i);
        return std::nullopt;
    }

    static TopKey topKeyOf(Text key)
    {
        static const std::pair<std::string_view, TopKey> keys[] = {
            {"direction", TopKey::direction},
            {"entries", TopKey::entries},
            {"presets", TopKey::presets},
            {"blacklistInGlobal", TopKey::blacklistInGlobal},
            {"blacklistEnabled", TopKey::blacklistEnabled},
            {"whitelistEnabled", TopKey::whitelistEnabled},
            {"blacklistSwitchUpdatedAt", TopKey::blacklistTime},
            {"whitelistSwitchUpdatedAt", TopKey::whitelistTime},
        };
        return named(keys, key, TopKey::other);
    }

    bool scalar(Scalar type)
    {
        if (skip_ > 0)
            return true;
        switch (level_) {
        case Level::top:
            return topField(type);
        case Level::entries:
            return false; // an element that is no object
        case Level::presets:
            result.presets.insert(presetKey_, type == Scalar::boolean && bool_);
            return true;
        case Level::entry:
            entryField(type);
            return true;
        default:
            return false; // a document that is no object
        }
    }

    bool topField(Scalar type)
    {
        switch (topKey_) {
        case TopKey::direction:
            if (type == Scalar::text)
                result.direction = routing::directionFromName(textOf(string_)).value_or(RoutingDirection::outbound);
            return true;
        case TopKey::entries:
        case TopKey::presets:
            return false;
        case TopKey::blacklistInGlobal:
            return readSwitch(type, result.blacklistInGlobal);
        case TopKey::blacklistEnabled:
            return readSwitch(type, result.blacklistEnabled);
        case TopKey::whitelistEnabled:
            return readSwitch(type, result.whitelistEnabled);
        case TopKey::blacklistTime:
            return readTime(type, result.blacklistSwitchUpdatedAt);
        case TopKey::whitelistTime:
            return readTime(type, result.whitelistSwitchUpdatedAt);
        case TopKey::other:
            return true;
        }
        return true;
    }

    bool readSwitch(Scalar type, bool& out) const
    {
        if (type != Scalar::boolean)
            return false;
        out = bool_;
        return true;
    }

    bool readTime(Scalar type, qint64& out) const
    {
        if (type != Scalar::number)
            return false;
        out = number_;
        return true;
    }

    void entryField(Scalar type)
    {
        const bool text = type == Scalar::text;
        switch (entryKey_) {
        case EntryKey::value:
            entry_.valid &= text;
            if (text)
                entry_.value = textOf(string_);
            break;
        case EntryKey::kind:
            entry_.valid &= text;
            if (text)
                entry_.kind = enumOf<EntryKind, 4>(string_);
            entry_.valid &= entry_.kind.has_value();
            break;
        case EntryKey::action:
            entry_.valid &= text;
            if (text)
                entry_.action = enumOf<RuleAction, 2>(string_);
            entry_.valid &= entry_.action.has_value();
            break;
        case EntryKey::enabled:
            entry_.valid &= type == Scalar::boolean;
            entry_.enabled = bool_;
            break;
        case EntryKey::note:
        case EntryKey::id:
        case EntryKey::device:
            entry_.valid &= text;
            if (text)
                (entryKey_ == EntryKey::note        ? entry_.note
                        : entryKey_ == EntryKey::id ? entry_.id
                                                    : entry_.deviceId)
                    = textOf(string_);
            break;
        case EntryKey::time:
            entry_.valid &= type == Scalar::number;
            entry_.updatedAt = number_;
            break;
        case EntryKey::deleted:
            entry_.deleted = type == Scalar::boolean && bool_;
            break;
        case EntryKey::other:
            break;
        }
    }

    struct Entry {
        bool valid = true;
        std::optional<QString> value;
        std::optional<EntryKind> kind;
        std::optional<RuleAction> action;
        bool enabled = true;
        QString note;
        qint64 updatedAt = 0;
        QString id;
        bool deleted = false;
        QString deviceId;
    };

    Level level_ = Level::before;
    int skip_ = 0; // depth inside a value that is passed over
    TopKey topKey_ = TopKey::other;
    QString presetKey_;
    EntryKey entryKey_ = EntryKey::other;
    Entry entry_;
    bool bool_ = false;
    qint64 number_ = 0;
    Text string_;
    bool done_ = false;
};

// nlohmann's events, for text the scanner below leaves to it.
class SaxReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    SettingsReader<std::string_view> reader;

    bool null() override { return reader.null(); }
    bool boolean(bool value) override { return reader.boolean(value); }
    bool number_integer(number_integer_t value) override { return reader.number(value); }
    bool number_unsigned(number_unsigned_t value) override
    {
        return reader.number(routing::stored::truncatedInt(quint64(value)));
    }
    bool number_float(number_float_t value, const string_t&) override
    {
        return reader.number(routing::stored::truncatedInt(double(value)));
    }
    bool string(string_t& value) override { return reader.string(value); }
    bool binary(binary_t&) override { return reader.other(); }
    bool key(string_t& key) override { return reader.key(key); }
    bool start_object(std::size_t) override { return reader.open(true); }
    bool start_array(std::size_t) override { return reader.open(false); }
    bool end_object() override { return reader.close(); }
    bool end_array() override { return reader.close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// Walks the UTF-16 text itself and gives the reader the events nlohmann's parser would give, without
// converting the text to UTF-8 and every string back. It knows only the plain forms that the stored
// text is written in; at anything else (reals, long numbers, surrogates, unusual escapes, deep nesting,
// any syntax error) it gives up, and the caller reads the text again through nlohmann, which then
// decides. So what it accepts, nlohmann accepts with the same events.
class FastScanner final {
public:
    enum class Outcome { read, refused, unsure };

    FastScanner(QStringView text, SettingsReader<QStringView>& reader)
        : p_(text.utf16())
        , end_(text.utf16() + text.size())
        , reader_(reader)
    {
    }

    Outcome run()
    {
        if (!value(0))
            return unsure_ ? Outcome::unsure : Outcome::refused;
        space();
        if (p_ != end_)
            return Outcome::unsure;
        return Outcome::read;
    }

private:
    bool giveUp()
    {
        unsure_ = true;
        return false;
    }

    void space()
    {
        while (p_ != end_ && (*p_ == u' ' || *p_ == u'\n' || *p_ == u'\r' || *p_ == u'\t'))
            ++p_;
    }

    bool value(int depth)
    {
        space();
        if (p_ == end_)
            return giveUp();
        switch (*p_) {
        case u'{':
            return object(depth + 1);
        case u'[':
            return array(depth + 1);
        case u'"': {
            QStringView s;
            return string(s) && reader_.string(s);
        }
        case u't':
            return literal(u"true") && reader_.boolean(true);
        case u'f':
            return literal(u"false") && reader_.boolean(false);
        case u'n':
            return literal(u"null") && reader_.null();
        default:
            return number();
        }
    }

    bool object(int depth)
    {
        if (depth > 64)
            return giveUp();
        ++p_;
        if (!reader_.open(true))
            return false;
        space();
        if (p_ != end_ && *p_ == u'}') {
            ++p_;
            return reader_.close();
        }
        for (;;) {
            space();
            if (p_ == end_ || *p_ != u'"')
                return giveUp();
            QStringView k;
            if (!string(k) || !reader_.key(k))
                return false;
            space();
            if (p_ == end_ || *p_ != u':')
                return giveUp();
            ++p_;
            if (!value(depth))
                return false;
            space();
            if (p_ == end_)
                return giveUp();
            if (*p_ == u',') {
                ++p_;
                continue;
            }
            if (*p_ != u'}')
                return giveUp();
            ++p_;
            return reader_.close();
        }
    }

    bool array(int depth)
    {
        if (depth > 64)
            return giveUp();
        ++p_;
        if (!reader_.open(false))
            return false;
        space();
        if (p_ != end_ && *p_ == u']') {
            ++p_;
            return reader_.close();
        }
        for (;;) {
            if (!value(depth))
                return false;
            space();
            if (p_ == end_)
                return giveUp();
            if (*p_ == u',') {
                ++p_;
                continue;
            }
            if (*p_ != u']')
                return giveUp();
            ++p_;
            return reader_.close();
        }
    }

    bool literal(std::u16string_view word)
    {
        if (std::size_t(end_ - p_) < word.size() || std::u16string_view(p_, word.size()) != word)
            return giveUp();
        p_ += word.size();
        return true;
    }

    // Whole numbers of up to 18 digits, which fit any of nlohmann's integer types.
    bool number()
    {
        const bool negative = *p_ == u'-';
        if (negative)
            ++p_;
        const char16_t* digits = p_;
        qint64 v = 0;
        while (p_ != end_ && *p_ >= u'0' && *p_ <= u'9')
            v = v * 10 + (*p_++ - u'0');
        const std::ptrdiff_t n = p_ - digits;
        if (n == 0 || n > 18 || (n > 1 && *digits == u'0'))
            return giveUp();
        if (p_ != end_ && (*p_ == u'.' || *p_ == u'e' || *p_ == u'E'))
            return giveUp();
        return reader_.number(negative ? -v : v);
    }

    // A string from its opening quote; a view of the text itself when it has no escapes.
    bool string(QStringView& out)
    {
        const char16_t* start = ++p_;
        // Most characters need no look beyond this; four at a time while none is a control character,
        // a quote, a backslash or at U+8000 or above (which takes in the surrogates).
        constexpr quint64 ones = 0x0001000100010001ULL;
        constexpr quint64 highs = 0x8000800080008000ULL;
        const auto anyZero = [](quint64 w) { return (w - ones) & ~w & highs; };
        while (end_ - p_ >= 4) {
            quint64 w;
            std::memcpy(&w, p_, sizeof w);
            if (((w - 0x20 * ones) & ~w & highs) | anyZero(w ^ (u'"' * ones)) | anyZero(w ^ (u'\\' * ones))
                | (w & highs))
                break;
            p_ += 4;
        }
        while (p_ != end_ && *p_ >= 0x20 && *p_ != u'"' && *p_ != u'\\' && (*p_ < 0xD800 || *p_ > 0xDFFF))
            ++p_;
        bool escaped = false;
        while (p_ != end_) {
            const char16_t c = *p_;
            if (c == u'"') {
                if (!escaped) {
                    out = QStringView(start, p_ - start);
                } else {
                    out = scratch_;
                }
                ++p_;
                return true;
            }
            if (c < 0x20)
                return giveUp();
            if (c >= 0xD800 && c <= 0xDFFF) {
                // A pair is the same text after UTF-8 and back; a lone half is not.
                if (c > 0xDBFF || end_ - p_ < 2 || p_[1] < 0xDC00 || p_[1] > 0xDFFF)
                    return giveUp();
                if (escaped)
                    scratch_.append(QChar(c)).append(QChar(p_[1]));
                p_ += 2;
                continue;
            }
            if (c != u'\\') {
                if (escaped)
                    scratch_.append(QChar(c));
                ++p_;
                continue;
            }
            if (!escaped) {
                escaped = true;
                scratch_.clear();
                scratch_.append(QStringView(start, p_ - start));
            }
            if (end_ - p_ < 2)
                return giveUp();
            char16_t e = p_[1];
            p_ += 2;
            switch (e) {
            case u'"':
            case u'\\':
            case u'/':
                break;
            case u'b':
                e = u'\b';
                break;
            case u'f':
                e = u'\f';
                break;
            case u'n':
                e = u'\n';
                break;
            case u'r':
                e = u'\r';
                break;
            case u't':
                e = u'\t';
                break;
            case u'u': {
                if (end_ - p_ < 4)
                    return giveUp();
                int code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int h = hexDigitValue(p_[i]);
                    if (h < 0)
                        return giveUp();
                    code = code * 16 + h;
                }
                if (code >= 0xD800 && code <= 0xDFFF)
                    return giveUp();
                p_ += 4;
                e = char16_t(code);
                break;
            }
            default:
                return giveUp();
            }
            scratch_.append(QChar(e));
        }
        return giveUp();
    }

    const char16_t* p_;
    const char16_t* end_;
    SettingsReader<QStringView>& reader_;
    QString scratch_;
    bool unsure_ = false;
};

template <typename Result>
RoutingSettings settingsOf(Result& r)
{
    return RoutingSettings().copyWith({.direction = r.direction,
        .entries = std::move(r.entries),
        .presets = std::move(r.presets),
        .blacklistInGlobal = r.blacklistInGlobal,
        .blacklistEnabled = r.blacklistEnabled,
        .whitelistEnabled = r.whitelistEnabled,
        .blacklistSwitchUpdatedAt = r.blacklistSwitchUpdatedAt,
        .whitelistSwitchUpdatedAt = r.whitelistSwitchUpdatedAt});
}

} // namespace

std::optional<RoutingSettings> RoutingSettings::tryDecode(const QString& text)
{
    if (text.isEmpty())
        return RoutingSettings();
    {
        SettingsReader<QStringView> reader;
        switch (FastScanner(text, reader).run()) {
        case FastScanner::Outcome::read:
            if (!reader.complete())
                return std::nullopt;
            return settingsOf(reader.result);
        case FastScanner::Outcome::refused:
            return std::nullopt;
        case FastScanner::Outcome::unsure:
            break;
        }
    }
    const QByteArray utf8 = text.toUtf8();
    SaxReader sax;
    if (!nlohmann::json::sax_parse(utf8.cbegin(), utf8.cend(), &sax) || !sax.reader.complete())
        return std::nullopt;
    return settingsOf(sax.reader.result);
}
