// The share-link parsers of ServerNode.
#include "engine/server_node.h"

#include "core/errors.h"
#include "core/hex_digit.h"
#include "engine/json_build.h"
#include "engine/link_text.h"
#include "engine/share_uri.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace {
using jsonbuild::set;
using jsonbuild::text;

struct HostPort {
    QString host;
    int port = 0;
};

// When the URI gives no host, the host and port are cut out of the link text by hand.
HostPort hostWithFallback(QStringView link, const ShareUri& uri)
{
    HostPort result {uri.host(), uri.port()};
    if (!result.host.isEmpty())
        return result;
    const qsizetype scheme = link.indexOf(u"://");
    if (scheme < 0)
        return result;
    QStringView after = link.mid(scheme + 3);
    const qsizetype at = after.lastIndexOf(u'@');
    if (at < 0)
        return result;
    QStringView rest = after.mid(at + 1);
    for (QChar stop : {QChar(u'/'), QChar(u'?'), QChar(u'#')}) {
        const qsizetype cut = rest.indexOf(stop);
        if (cut >= 0)
            rest = rest.left(cut);
    }
    const auto pieces = rest.split(u':');
    result.host = pieces.value(0).toString();
    if (pieces.size() >= 2) {
        if (auto port = linktext::parseWholeNumber(pieces[1]); port && *port >= 0 && *port <= 65535)
            result.port = int(*port);
    }
    return result;
}

// Userinfo pieces are percent-encoded in every public link format; they are decoded after the
// user information is split, so an escaped ":" or "@" stays part of the credential.
QString userPiece(QStringView raw)
{
    return linktext::percentDecode(raw);
}

// The link's name: its fragment percent-decoded, read in place when it needs no encoding.
QString nameOf(const ShareUri& uri, const QString& fallback)
{
    if (const auto plain = uri.plainFragment())
        return ServerNode::decodeNodeName(*plain, fallback);
    return ServerNode::decodeNodeName(uri.fragment(), fallback);
}

Json textOrNull(std::optional<std::string> value)
{
    return value ? Json(std::move(*value)) : Json(nullptr);
}

std::optional<std::string> utf8(const std::optional<QString>& value)
{
    return value ? std::optional<std::string>(text(*value)) : std::nullopt;
}

void putIfPresent(Json& extra, const char* key, std::optional<std::string> value)
{
    if (value)
        set(extra, key, std::move(*value));
}

void putIfNonEmpty(Json& extra, const char* key, std::optional<std::string> value)
{
    if (value && !value->empty())
        set(extra, key, std::move(*value));
}

QString textForm(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// "ps", "add", "id", "net" and "scy" must be text or null.
std::optional<QString> vmessText(const Json& object, const char* key, bool& present)
{
    const Json* value = json::member(object, key);
    present = value != nullptr;
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw TypeError(QStringLiteral("\"%1\" is a %2, not a text")
                            .arg(QString::fromLatin1(key), QString::fromLatin1(value->type_name())));
    return QString::fromStdString(value->get<std::string>());
}

// Reads a JSON text as json::parse does, but makes every object with room for sixteen members:
// a v2board vmess object has about a dozen, and an ordered object copies all of its members each
// time it grows.
class RoomyReader final : public nlohmann::json_sax<Json> {
public:
    Json root;

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(value); }
    bool binary(binary_t& value) override { return add(Json(value)); }

    bool start_object(std::size_t) override
    {
        Json* object = place(Json(Json::value_t::object));
        object->get_ref<Json::object_t&>().reserve(16);
        open_.push_back(object);
        return true;
    }
    bool key(string_t& name) override
    {
        member_ = &(*open_.back())[name];
        return true;
    }
    bool end_object() override
    {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override
    {
        open_.push_back(place(Json(Json::value_t::array)));
        return true;
    }
    bool end_array() override
    {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    template <typename T>
    bool add(T&& value)
    {
        place(Json(std::forward<T>(value)));
        return true;
    }

    // Where the next value goes: the root, the end of the open array, or the member just named.
    Json* place(Json value)
    {
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            auto& items = parent.get_ref<Json::array_t&>();
            items.push_back(std::move(value));
            return &items.back();
        }
        *member_ = std::move(value);
        return member_;
    }

    std::vector<Json*> open_;
    Json* member_ = nullptr;
};

// The shape nearly every vmess link has, read in one pass: one object of texts, whole numbers, true,
// false and null, in ASCII. None for anything else (nested values, fractions, other bytes, a syntax
// error), which the full reader then reads; so for the texts this accepts it gives what that reader
// gives, and it never decides a text is invalid.
class FlatObjectReader final {
public:
    explicit FlatObjectReader(QByteArrayView bytes)
        : p_(bytes.data())
        , end_(bytes.data() + bytes.size())
    {
    }

    std::optional<Json> read()
    {
        Json object = jsonbuild::object(16);
        skipBlanks();
        if (!take('{'))
            return std::nullopt;
        skipBlanks();
        if (!take('}')) {
            do {
                skipBlanks();
                std::string key;
                if (!take('"') || !readText(key))
                    return std::nullopt;
                skipBlanks();
                if (!take(':'))
                    return std::nullopt;
                skipBlanks();
                std::optional<Json> value = readValue();
                if (!value)
                    return std::nullopt;
                // A repeated name keeps its first place and takes the last value.
                jsonbuild::set(object, key, std::move(*value));
                skipBlanks();
            } while (take(','));
            if (!take('}'))
                return std::nullopt;
        }
        skipBlanks();
        if (p_ != end_)
            return std::nullopt;
        return object;
    }

private:
    bool take(char c)
    {
        if (p_ == end_ || *p_ != c)
            return false;
        ++p_;
        return true;
    }

    void skipBlanks()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
            ++p_;
    }

    bool literal(std::string_view word)
    {
        if (std::size_t(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        return true;
    }

    std::optional<Json> readValue()
    {
        if (p_ == end_)
            return std::nullopt;
        switch (*p_) {
        case '"': {
            ++p_;
            std::string value;
            if (!readText(value))
                return std::nullopt;
            return Json(std::move(value));
        }
        case 't':
            return literal("true") ? std::optional<Json>(Json(true)) : std::nullopt;
        case 'f':
            return literal("false") ? std::optional<Json>(Json(false)) : std::nullopt;
        case 'n':
            return literal("null") ? std::optional<Json>(Json(nullptr)) : std::nullopt;
        default:
            return readWholeNumber();
        }
    }

    // "-"? ("0" | [1-9][0-9]*) of at most 18 digits, so it fits either kind; a sign makes it signed,
    // as with the full reader.
    std::optional<Json> readWholeNumber()
    {
        const bool negative = take('-');
        const char* digits = p_;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
            ++p_;
        const std::ptrdiff_t count = p_ - digits;
        if (count == 0 || count > 18 || (count > 1 && *digits == '0'))
            return std::nullopt;
        if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E'))
            return std::nullopt;
        std::uint64_t value = 0;
        for (const char* d = digits; d != p_; ++d)
            value = value * 10 + std::uint64_t(*d - '0');
        if (negative)
            return Json(-std::int64_t(value));
        return Json(value);
    }

    // The rest of a text after its opening quote.
    bool readText(std::string& out)
    {
        const char* run = p_;
        while (p_ != end_) {
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                out.append(run, p_);
                ++p_;
                return true;
            }
            if (c < 0x20 || c >= 0x80)
                return false;
            if (c != '\\') {
                ++p_;
                continue;
            }
            out.append(run, p_);
            ++p_;
            if (!readEscape(out))
                return false;
            run = p_;
        }
        return false;
    }

    int hex4()
    {
        if (end_ - p_ < 4)
            return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigitValue(static_cast<unsigned char>(*p_++));
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    // After a backslash.
    bool readEscape(std::string& out)
    {
        if (p_ == end_)
            return false;
        const char c = *p_++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        std::uint32_t code = 0;
        const int first = hex4();
        if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF))
            return false;
        code = std::uint32_t(first);
        if (first >= 0xD800 && first <= 0xDBFF) {
            if (!literal("\\u"))
                return false;
            const int second = hex4();
            if (second < 0xDC00 || second > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + std::uint32_t(second - 0xDC00);
        }
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
        return true;
    }

    const char* p_;
    const char* end_;
};

std::optional<Json> parseRoomy(QByteArrayView bytes)
{
    if (auto flat = FlatObjectReader(bytes).read())
        return flat;
    RoomyReader reader;
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &reader))
        return std::nullopt;
    return std::move(reader.root);
}

int portOf(const QString& text)
{
    auto value = linktext::parseWholeNumber(linktext::trim(text));
    if (!value || *value < 0 || *value > 65535)
        return 0;
    return int(*value);
}
} // namespace

ServerNodePtr ServerNode::fromVmess(QStringView link)
{
    const QString prefix = QStringLiteral("解析 VMess 链接失败：");
    try {
        if (!link.startsWith(u"vmess://"))
            throw FormatError(QStringLiteral("VMess 链接无效"));
        const auto bytes = linktext::decodeBase64(link.mid(8));
        if (!bytes)
            throw FormatError(QStringLiteral("Invalid base64 data"));
        // The JSON reader refuses ill-formed UTF-8 itself.
        auto object = parseRoomy(QByteArrayView(*bytes));
        if (!object)
            throw FormatError(QStringLiteral("Invalid JSON"));
        if (!object->is_object())
            throw TypeError(QStringLiteral("not a JSON object"));

        bool present = false;
        Fields f;
        auto ps = vmessText(*object, "ps", present);
        f.name = ps ? *ps : QStringLiteral("Unknown");
        f.server = vmessText(*object, "add", present).value_or(QString());
        if (const Json* port = json::member(*object, "port"))
            f.port = portOf(textForm(*port));
        f.uuid = vmessText(*object, "id", present);
        if (const Json* aid = json::member(*object, "aid"); aid && !aid->is_null())
            f.alterId = textForm(*aid);
        auto net = vmessText(*object, "net", present);
        f.network = present ? net : std::optional<QString>(QStringLiteral("tcp"));
        auto scy = vmessText(*object, "scy", present);
        f.security = present ? scy : std::optional<QString>(QStringLiteral("auto"));
        f.type = QStringLiteral("vmess");
        f.extra = std::move(*object);
        return make(std::move(f));
    } catch (const Error& e) {
        throw FormatError(prefix + e.message());
    } catch (const std::exception& e) {
        throw FormatError(prefix + QString::fromUtf8(e.what()));
    }
}

ServerNodePtr ServerNode::fromVless(QStringView link)
{
    if (!link.startsWith(u"vless://"))
        return nullptr;
    const auto uri = ShareUri::parse(link);
    if (!uri)
        return nullptr;
    const QString id = userPiece(uri->userInfo());
    const HostPort hp = hostWithFallback(link, *uri);
    const auto networkParam = uri->query({u"type", u"network"});

    Json extra = jsonbuild::object(3 + uri->queryCount());
    set(extra, "uuid", text(id));
    set(extra, "server", text(hp.host));
    set(extra, "port", hp.port);
    static constexpr std::pair<const char*, QStringView> passed[] = {{"encryption", u"encryption"}, {"flow", u"flow"},
        {"security", u"security"}, {"sni", u"sni"}, {"fp", u"fp"}, {"pbk", u"pbk"}, {"sid", u"sid"}, {"spx", u"spx"}};
    for (const auto& [key, name] : passed)
        putIfPresent(extra, key, uri->queryUtf8({name}));
    if (auto insecure = linktext::parseBool(uri->query({u"insecure", u"allowInsecure", u"allow_insecure"})))
        set(extra, "allowInsecure", *insecure);
    putIfNonEmpty(extra, "headerType", uri->queryUtf8({u"headerType", u"header_type", u"header"}));
    putIfNonEmpty(extra, "host", uri->queryUtf8({u"host"}));
    putIfNonEmpty(extra, "path", uri->queryUtf8({u"path"}));
    putIfNonEmpty(extra, "alpn", uri->queryUtf8({u"alpn"}));
    // The transport and the gRPC service name, so that both cores dial the node's real transport.
    putIfPresent(extra, "type", utf8(networkParam));
    putIfPresent(extra, "serviceName", uri->queryUtf8({u"serviceName"}));

    Fields f;
    f.name = nameOf(*uri, QStringLiteral("VLESS"));
    f.server = hp.host;
    f.port = hp.port;
    f.type = QStringLiteral("vless");
    f.uuid = id;
    f.network = networkParam.value_or(QStringLiteral("tcp"));
    f.extra = std::move(extra);
    return make(std::move(f));
}

ServerNodePtr ServerNode::fromTrojan(QStringView link)
{
    if (!link.startsWith(u"trojan://"))
        return nullptr;
    const auto uri = ShareUri::parse(link);
    if (!uri)
        return nullptr;
    const QString password = userPiece(uri->userInfo());
    const HostPort hp = hostWithFallback(link, *uri);
    const auto networkParam = uri->query({u"type", u"network"});

    Json extra = jsonbuild::object(3 + uri->queryCount());
    set(extra, "password", text(password));
    set(extra, "server", text(hp.host));
    set(extra, "port", hp.port);
    putIfPresent(extra, "security", uri->queryUtf8({u"security"}));
    putIfPresent(extra, "sni", uri->queryUtf8({u"sni", u"peer", u"host"}));
    if (linktext::parseBool(uri->query({u"allowInsecure", u"allowinsecure"})) == true)
        set(extra, "allowInsecure", true);
    putIfPresent(extra, "headerType", uri->queryUtf8({u"headerType", u"header_type", u"header"}));
    // ws and gRPC transports and REALITY, as current panels emit them for trojan.
    putIfPresent(extra, "type", utf8(networkParam));
    putIfNonEmpty(extra, "host", uri->queryUtf8({u"host"}));
    putIfNonEmpty(extra, "path", uri->queryUtf8({u"path"}));
    putIfPresent(extra, "serviceName", uri->queryUtf8({u"serviceName"}));
    static constexpr std::pair<const char*, QStringView> reality[]
        = {{"fp", u"fp"}, {"pbk", u"pbk"}, {"sid", u"sid"}, {"spx", u"spx"}};
    for (const auto& [key, name] : reality)
        putIfPresent(extra, key, uri->queryUtf8({name}));

    Fields f;
    f.name = nameOf(*uri, QStringLiteral("Trojan"));
    f.server = hp.host;
    f.port = hp.port;
    f.type = QStringLiteral("trojan");
    f.uuid = password;
    f.network = networkParam.value_or(QStringLiteral("tcp"));
    f.extra = std::move(extra);
    return make(std::move(f));
}

ServerNodePtr ServerNode::fromShadowsocks(QStringView link)
{
    if (!link.startsWith(u"ss://"))
        return nullptr;
    QStringView body = link.mid(5);
    // The name is the piece between the first "#" and the next one.
    std::optional<QStringView> nameText;
    if (const qsizetype hash = body.indexOf(u'#'); hash >= 0) {
        const QStringView after = body.mid(hash + 1);
        const qsizetype next = after.indexOf(u'#');
        nameText = next >= 0 ? after.left(next) : after;
        body = body.left(hash);
    }

    std::optional<ShareUri> uri;
    QString rebuilt; // the text the URI refers to
    if (body.contains(u'@')) {
        uri = ShareUri::parse(link);
    } else {
        std::optional<QString> decoded;
        if (auto bytes = linktext::decodeBase64(body))
            decoded = linktext::decodeUtf8(*bytes);
        if (!decoded) {
            if (auto bytes = linktext::decodeBase64(linktext::pad(body)))
                decoded = linktext::decodeUtf8(*bytes);
        }
        if (!decoded)
            return nullptr;
        const QStringList pieces = decoded->split(u'@');
        if (pieces.size() == 2)
            rebuilt = QStringLiteral("ss://") + pieces[0] + u'@' + pieces[1];
        else
            rebuilt = QStringLiteral("ss://") + *decoded;
        uri = ShareUri::parse(rebuilt);
    }
    if (!uri)
        return nullptr;

    QString method = QStringLiteral("aes-256-gcm");
    QString password;
    const QStringView info = uri->userInfo();
    if (const qsizetype colon = info.indexOf(u':'); colon >= 0) {
        // SIP002 plain form: method and password each percent-encoded (AEAD-2022 keys).
        method = userPiece(QStringView(info).left(colon));
        password = userPiece(QStringView(info).mid(colon + 1));
    } else {
        QString b64 = linktext::percentDecode(info);
        b64.replace(u'-', u'+').replace(u'_', u'/');
        if (auto bytes = linktext::decodeBase64(linktext::pad(b64))) {
            if (auto decoded = linktext::decodeUtf8(*bytes)) {
                if (const qsizetype c = decoded->indexOf(u':'); c >= 0) {
                    method = decoded->left(c);
                    password = decoded->mid(c + 1);
                }
            }
        }
    }

    Fields f;
    if (nameText)
        f.name = decodeNodeName(*nameText, QStringLiteral("Shadowsocks"));
    else if (!uri->fragment().isEmpty())
        f.name = nameOf(*uri, QStringLiteral("Shadowsocks"));
    else
        f.name = QStringLiteral("Shadowsocks");
    f.server = uri->host();
    f.port = uri->port();
    f.type = QStringLiteral("shadowsocks");
    f.uuid = password;
    f.security = method;
    f.extra = jsonbuild::object(2);
    set(f.extra, "method", text(method));
    set(f.extra, "password", text(password));
    return make(std::move(f));
}

ServerNodePtr ServerNode::fromHysteria2(QStringView link)
{
    if (!link.startsWith(u"hy2://") && !link.startsWith(u"hysteria2://"))
        return nullptr;
    const auto uri = ShareUri::parse(link);
    if (!uri)
        return nullptr;
    // The auth text is the whole user information: "user:pass" for userpass servers.
    const QString auth = userPiece(uri->userInfo());
    HostPort hp = hostWithFallback(link, *uri);
    if (hp.port == 0)
        hp.port = 443;

    Json extra = jsonbuild::object(2 + uri->queryCount());
    set(extra, "password", text(auth));
    auto sni = uri->queryUtf8({u"sni", u"peer"});
    set(extra, "sni", sni ? std::move(*sni) : text(uri->host()));
    if (auto insecure = linktext::parseBool(uri->query({u"insecure", u"allowInsecure"})))
        set(extra, "allowInsecure", *insecure);
    putIfPresent(extra, "obfs", uri->queryUtf8({u"obfuscation", u"obfs"}));
    putIfPresent(extra, "obfs-type", uri->queryUtf8({u"obfs-type"}));
    putIfPresent(extra, "obfs-password", uri->queryUtf8({u"obfs-password"}));
    static constexpr std::pair<const char*, QStringView> bandwidths[]
        = {{"up_mbps", u"up_mbps"}, {"down_mbps", u"down_mbps"}};
    for (const auto& [key, name] : bandwidths) {
        if (auto value = uri->query(name)) {
            auto mbps = linktext::parseWholeNumber(*value);
            set(extra, key, mbps ? *mbps : 100);
        }
    }

    Fields f;
    f.name = nameOf(*uri, QStringLiteral("Hysteria2"));
    f.server = hp.host;
    f.port = hp.port;
    f.type = QStringLiteral("hysteria2");
    f.uuid = auth;
    f.network = QStringLiteral("udp");
    f.extra = std::move(extra);
    return make(std::move(f));
}

ServerNodePtr ServerNode::fromTuic(QStringView link)
{
    if (!link.startsWith(u"tuic://"))
        return nullptr;
    const auto uri = ShareUri::parse(link);
    if (!uri)
        return nullptr;
    const QStringView info = uri->userInfo();
    QString id;
    QString password;
    if (info.contains(u':')) {
        const QList<QStringView> pieces = info.split(u':');
        id = userPiece(pieces[0]);
        password = userPiece(pieces.value(1));
    } else {
        id = password = userPiece(info);
    }

    Fields f;
    f.name = nameOf(*uri, QStringLiteral("TUIC"));
    f.server = uri->host();
    f.port = uri->port();
    f.type = QStringLiteral("tuic");
    f.uuid = id;
    f.extra = jsonbuild::object(4);
    set(f.extra, "uuid", text(id));
    set(f.extra, "password", text(password));
    set(f.extra, "congestion_control", textOrNull(uri->queryUtf8({u"congestion_control"})));
    set(f.extra, "sni", textOrNull(uri->queryUtf8({u"sni"})));
    return make(std::move(f));
}

ServerNodePtr ServerNode::fromWireGuard(QStringView link)
{
    if (!link.startsWith(u"wg://") && !link.startsWith(u"wireguard://"))
        return nullptr;
    const auto uri = ShareUri::parse(link);
    if (!uri)
        return nullptr;
    // Keys are standard base64, so "/" and "+" in them arrive percent-encoded.
    const QString privateKey = userPiece(uri->userInfo());

    Fields f;
    f.name = nameOf(*uri, QStringLiteral("WireGuard"));
    f.server = uri->host();
    f.port = uri->port();
    f.type = QStringLiteral("wireguard");
    f.uuid = privateKey;
    f.extra = jsonbuild::object(5);
    set(f.extra, "privateKey", text(privateKey));
    set(f.extra, "publicKey", textOrNull(uri->queryUtf8({u"publicKey", u"publickey", u"pubkey"})));
    set(f.extra, "localAddress", textOrNull(uri->queryUtf8({u"ip", u"address"})));
    const auto mtuText = uri->query(u"mtu");
    const auto mtu = mtuText ? linktext::parseWholeNumber(*mtuText) : std::nullopt;
    set(f.extra, "mtu", mtu ? Json(*mtu) : Json(nullptr));
    set(f.extra, "reserved", textOrNull(uri->queryUtf8({u"reserved"})));
    return make(std::move(f));
}
