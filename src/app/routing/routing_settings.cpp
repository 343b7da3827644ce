#include "routing/routing_settings.h"

#include "routing/stored_json.h"

#include <string>
#include <string_view>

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
    for (const CustomEntry& e : entries_) {
        if (!e.enabled() || e.deleted())
            continue;
        const bool listOn = e.action() == RuleAction::direct ? blacklistEnabled_ : whitelistEnabled_;
        if (listOn)
            out << e;
    }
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
        // One string reused for every text; ASCII is copied without a conversion.
        std::string& s = scratch_.get_ref<std::string&>();
        const char16_t* data = QStringView(text).utf16();
        const qsizetype n = text.size();
        char16_t high = 0;
        for (qsizetype i = 0; i < n; ++i)
            high |= data[i];
        if (high < 0x80) {
            s.resize(std::size_t(n));
            for (qsizetype i = 0; i < n; ++i)
                s[std::size_t(i)] = char(data[i]);
        } else {
            s = json::toStd(text);
        }
        value(scratch_);
    }

    void member(std::string_view key, const QString& text)
    {
        raw(key);
        this->text(text);
    }

    template <typename T>
    void member(std::string_view key, T scalar)
    {
        raw(key);
        value(Json(scalar));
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

// Reads the stored text straight into a value, without building a document first (a stored
// settings text of a few thousand entries is read at every start and after every sync). The rules
// are those of CustomEntry::fromJson and decode: a "must" that is broken makes the whole text
// unreadable, an entry that breaks one of its own rules is skipped, and unknown keys are passed over.
class SettingsReader final : public nlohmann::json_sax<nlohmann::json> {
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

    bool null() override { return scalar(Scalar::null); }
    bool boolean(bool value) override
    {
        bool_ = value;
        return scalar(Scalar::boolean);
    }
    bool number_integer(number_integer_t value) override
    {
        number_ = value;
        return scalar(Scalar::number);
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        number_ = routing::stored::truncatedInt(quint64(value));
        return scalar(Scalar::number);
    }
    bool number_float(number_float_t value, const string_t&) override
    {
        number_ = routing::stored::truncatedInt(double(value));
        return scalar(Scalar::number);
    }
    bool string(string_t& value) override
    {
        string_ = &value;
        return scalar(Scalar::text);
    }
    bool binary(binary_t&) override { return scalar(Scalar::other); }

    bool key(string_t& key) override
    {
        if (skip_ > 0)
            return true;
        switch (level_) {
        case Level::top:
            topKey_ = topKeyOf(key);
            break;
        case Level::presets:
            presetKey_ = json::fromStd(key);
            break;
        case Level::entry:
            entryKey_ = entryKeyOf(key);
            break;
        default:
            break;
        }
        return true;
    }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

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

    static EntryKey entryKeyOf(const std::string& key)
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
        for (const auto& [name, k] : keys)
            if (key == name)
                return k;
        return EntryKey::other;
    }

    // The member of that stored name, compared without making a QString.
    template <typename E, std::size_t N>
    static std::optional<E> enumOf(const std::string& name)
    {
        for (std::size_t i = 0; i < N; ++i)
            if (name == routing::memberNameAscii(E(i)))
                return E(i);
        return std::nullopt;
    }

    static TopKey topKeyOf(const std::string& key)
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
        for (const auto& [name, k] : keys)
            if (key == name)
                return k;
        return TopKey::other;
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
                result.direction
                    = routing::directionFromName(json::fromStd(*string_)).value_or(RoutingDirection::outbound);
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
                entry_.value = json::fromStd(*string_);
            break;
        case EntryKey::kind:
            entry_.valid &= text;
            if (text)
                entry_.kind = enumOf<EntryKind, 4>(*string_);
            entry_.valid &= entry_.kind.has_value();
            break;
        case EntryKey::action:
            entry_.valid &= text;
            if (text)
                entry_.action = enumOf<RuleAction, 2>(*string_);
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
                (entryKey_ == EntryKey::note ? entry_.note
                        : entryKey_ == EntryKey::id ? entry_.id
                                                    : entry_.deviceId)
                    = json::fromStd(*string_);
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
    const string_t* string_ = nullptr;
    bool done_ = false;
};

} // namespace

std::optional<RoutingSettings> RoutingSettings::tryDecode(const QString& text)
{
    if (text.isEmpty())
        return RoutingSettings();
    const QByteArray utf8 = text.toUtf8();
    SettingsReader reader;
    if (!nlohmann::json::sax_parse(utf8.cbegin(), utf8.cend(), &reader) || !reader.complete())
        return std::nullopt;
    RoutingSettings s;
    SettingsReader::Result& r = reader.result;
    s.direction_ = r.direction;
    s.entries_ = std::move(r.entries);
    s.presets_ = std::move(r.presets);
    s.blacklistInGlobal_ = r.blacklistInGlobal;
    s.blacklistEnabled_ = r.blacklistEnabled;
    s.whitelistEnabled_ = r.whitelistEnabled;
    s.blacklistSwitchUpdatedAt_ = r.blacklistSwitchUpdatedAt;
    s.whitelistSwitchUpdatedAt_ = r.whitelistSwitchUpdatedAt;
    return s;
}
