// The share-link parsers of ServerNode.
#include "engine/server_node.h"

#include "core/errors.h"
#include "engine/json_build.h"
#include "engine/link_text.h"
#include "engine/share_uri.h"

#include <cmath>
#include <string_view>

namespace {
using jsonbuild::set;
using jsonbuild::text;

// Reads share links of seven protocols into ServerNode objects. The parsers share one path: check
// the scheme, split the link, percent-decode the credential after splitting, collect the
// parameters into the extra object, fill Fields, and let acceptable() refuse the node before it is
// made. VMess differs, since its body is base64 around a JSON object that becomes extra as a
// whole, and it reports failure by throwing where the others return null. Views taken from a
// ShareUri refer to the link text, so text rebuilt inside a parser must live as long as the URI
// made from it.
struct HostPort {
    QString host;
    int port = 0;
    // False when a port is written but is no number of 0 to 65535.
    bool portValid = true;
};

// When the URI gives no host, the host and port are cut out of the link text by hand.
HostPort hostWithFallback(QStringView link, const ShareUri& uri)
{
    // The URI's own answer stands whenever it has a host, and portValid then stays true.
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
    // Each stop shortens what the one before left, so the rest ends at the earliest of the three:
    // "h:443/?a=b#n" becomes "h:443" at the first cut.
    for (QChar stop : {QChar(u'/'), QChar(u'?'), QChar(u'#')}) {
        const qsizetype cut = rest.indexOf(stop);
        if (cut >= 0)
            rest = rest.left(cut);
    }
    const auto pieces = rest.split(u':');
    result.host = pieces.value(0).toString();
    // With no port, or nothing after the colon, the port from the URI is kept. A written one must
    // pass the range check: "h:70000" clears portValid, and callers then refuse the link.
    if (pieces.size() >= 2 && !pieces[1].isEmpty()) {
        if (auto port = linktext::parseWholeNumber(pieces[1]); port && *port >= 0 && *port <= 65535)
            result.port = int(*port);
        else
            result.portValid = false;
    }
    return result;
}

// Userinfo pieces are percent-encoded in every public link format; they are decoded after the
// user information is split, so an escaped ":" or "@" stays part of the credential.
QString userPiece(QStringView raw)
{
    return linktext::percentDecode(raw);
}

// The link's name: its fragment percent-decoded, read in place when it needs no encoding. A raw
// name that cannot be decoded (a stray "%" beside non-ASCII text) stays as it was written, not in
// the encoded form made to read it.
QString nameOf(const ShareUri& uri, const QString& fallback)
{
    if (const auto plain = uri.plainFragment())
        return ServerNode::decodeNodeName(*plain, fallback);
    if (auto decoded = linktext::percentDecodeStrict(uri.fragment()))
        return *decoded;
    return uri.rawFragment().toString();
}

Json textOrNull(std::optional<std::string> value)
{
    // A missing value becomes an explicit null, so the key is there either way.
    return value ? Json(std::move(*value)) : Json(nullptr);
}

std::optional<std::string> utf8(const std::optional<QString>& value)
{
    return value ? std::optional<std::string>(text(*value)) : std::nullopt;
}

void putIfPresent(Json& extra, const char* key, std::optional<std::string> value)
{
    // A parameter that is present but empty is still written: "flow=" gives an empty "flow",
    // unlike in putIfNonEmpty.
    if (value)
        set(extra, key, std::move(*value));
}

void putIfNonEmpty(Json& extra, const char* key, std::optional<std::string> value)
{
    // An empty value counts as absent here, so "path=" adds no key.
    if (value && !value->empty())
        set(extra, key, std::move(*value));
}

// A real with no fraction (443.0, as some generators write numbers) reads as the integer.
QString textForm(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string&>());
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Below 9.0e15 a double holds whole numbers exactly and fits qint64, so the cast loses
        // nothing. 443.0 gives "443", while 443.5 falls through to its JSON text, which keeps the
        // fraction.
        if (std::isfinite(d) && std::trunc(d) == d && std::abs(d) < 9.0e15)
            return QString::number(qint64(d));
    }
    return QString::fromStdString(value.dump());
}

// "ps", "add", "id", "net" and "scy" must be text or null.
std::optional<QString> vmessText(const Json& object, const char* key, bool& present)
{
    const Json* value = json::member(object, key);
    // Tells a missing key from one set to null; both return no text, but the caller gives a
    // default for some keys only when the key is missing.
    present = value != nullptr;
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw TypeError(QStringLiteral("\"%1\" is a %2, not a text")
                            .arg(QString::fromLatin1(key), QString::fromLatin1(value->type_name())));
    return QString::fromStdString(value->get_ref<const std::string&>());
}

// WireGuard keys are standard base64: one written with a bare "/" before the "@" would end the
// authority inside the key. Gives the link with those slashes escaped, or an empty text when
// there are none.
QString keySlashesEscaped(QStringView link)
{
    // The link must contain "://"; fromWireGuard has checked the prefix before it calls this.
    const qsizetype start = link.indexOf(u"://") + 3;
    qsizetype end = link.size();
    // The search for "@" stops before the query and the fragment, so an "@" in a name or parameter
    // is not taken for the end of the key.
    for (QChar stop : {QChar(u'?'), QChar(u'#')})
        if (const qsizetype cut = link.indexOf(stop, start); cut >= 0 && cut < end)
            end = cut;
    const qsizetype at = link.mid(start, end - start).lastIndexOf(u'@');
    if (at < 0)
        return {};
    const QStringView key = link.mid(start, at);
    const qsizetype slash = key.indexOf(u'/');
    if (slash < 0 || key.left(slash).contains(u'@'))
        return {};
    return link.left(start).toString() + key.toString().replace(u'/', QStringLiteral("%2F"))
        + link.mid(start + at).toString();
}

// None when the text is no port number ("1 -config …" was once read as port 0).
std::optional<int> portOf(const QString& text)
{
    auto value = linktext::parseWholeNumber(linktext::trimmedView(text));
    if (!value || *value < 0 || *value > 65535)
        return std::nullopt;
    return int(*value);
}
} // namespace

// Any Error or standard exception raised in the body leaves as a FormatError that starts with the
// prefix. When a whole list is read, parseLine catches it and skips the line, so one bad link does
// not stop the others.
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
        auto object = json::parse(QByteArrayView(*bytes));
        if (!object)
            throw FormatError(QStringLiteral("Invalid JSON"));
        if (!object->is_object())
            throw TypeError(QStringLiteral("not a JSON object"));

        // One flag serves several calls, so it must be read before the next vmessText call
        // overwrites it.
        bool present = false;
        Fields f;
        auto ps = vmessText(*object, "ps", present);
        f.name = ps ? *ps : QStringLiteral("Unknown");
        f.server = vmessText(*object, "add", present).value_or(QString());
        // A missing or null port leaves 0; one that is written must be a whole number in range or
        // the link fails. Text and number forms are both read.
        if (const Json* port = json::member(*object, "port"); port && !port->is_null()) {
            const std::optional<int> number = portOf(textForm(*port));
            if (!number)
                throw FormatError(QStringLiteral("the port is not a number"));
            f.port = *number;
        }
        f.uuid = vmessText(*object, "id", present);
        if (const Json* aid = json::member(*object, "aid"); aid && !aid->is_null())
            f.alterId = textForm(*aid);
        auto net = vmessText(*object, "net", present);
        // A missing "net" means "tcp", but a "net" of null leaves the network unset. "scy" follows
        // the same rule with "auto".
        f.network = present ? net : std::optional<QString>(QStringLiteral("tcp"));
        auto scy = vmessText(*object, "scy", present);
        f.security = present ? scy : std::optional<QString>(QStringLiteral("auto"));
        f.type = QStringLiteral("vmess");
        // The type has to be set before this call, since it decides whether the id is checked for
        // quotes.
        if (!acceptable(f))
            throw FormatError(QStringLiteral("the address or the id holds a quote"));
        // The object is moved, not copied, so nothing may read from it after this line.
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
    // The whole user information is the id, with no split at a colon.
    const QString id = userPiece(uri->userInfo());
    const HostPort hp = hostWithFallback(link, *uri);
    if (hp.host.isEmpty() || !hp.portValid)
        return nullptr;
    const auto networkParam = uri->query({u"type", u"network"});

    // The 3 stands for uuid, server and port; the other keys each come from a query parameter.
    Json extra = jsonbuild::object(3 + uri->queryCount());
    set(extra, "uuid", text(id));
    set(extra, "server", text(hp.host));
    set(extra, "port", hp.port);
    // These are copied under their own names, even when their value is empty.
    static constexpr std::pair<const char*, QStringView> passed[] = {{"encryption", u"encryption"}, {"flow", u"flow"},
        {"security", u"security"}, {"sni", u"sni"}, {"fp", u"fp"}, {"pbk", u"pbk"}, {"sid", u"sid"}, {"spx", u"spx"}};
    for (const auto& [key, name] : passed)
        putIfPresent(extra, key, uri->queryUtf8({name}));
    // A false is recorded as false; only an absent or unreadable value leaves the key out.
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
    // The "tcp" default goes into the field only; extra has no "type" when the link names no
    // transport.
    f.network = networkParam.value_or(QStringLiteral("tcp"));
    f.extra = std::move(extra);
    if (!acceptable(f))
        return nullptr;
    return make(std::move(f));
}

ServerNodePtr ServerNode::fromTrojan(QStringView link)
{
    if (!link.startsWith(u"trojan://"))
        return nullptr;
    const auto uri = ShareUri::parse(link);
    if (!uri)
        return nullptr;
    // The whole user information is the password, so a colon in it is kept.
    const QString password = userPiece(uri->userInfo());
    const HostPort hp = hostWithFallback(link, *uri);
    if (hp.host.isEmpty() || !hp.portValid)
        return nullptr;
    const auto networkParam = uri->query({u"type", u"network"});

    Json extra = jsonbuild::object(3 + uri->queryCount());
    set(extra, "password", text(password));
    set(extra, "server", text(hp.host));
    set(extra, "port", hp.port);
    putIfPresent(extra, "security", uri->queryUtf8({u"security"}));
    // "host" can serve as the server name and is also stored under its own key below: a link with
    // only "host=h" gets both "sni" and "host" as "h".
    putIfPresent(extra, "sni", uri->queryUtf8({u"sni", u"peer", u"host"}));
    // The result is optional, so comparing it with true rejects both false and an absent or
    // unreadable value. Unlike for VLESS, a false is not recorded.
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
    // Copied when present, even if empty, under the same names the VLESS parser uses.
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
    if (!acceptable(f))
        return nullptr;
    return make(std::move(f));
}

// Reads two shapes: a body with a visible "@", whose user information is plain or base64, and a
// body that is base64 as a whole and is decoded into the first shape.
ServerNodePtr ServerNode::fromShadowsocks(QStringView link)
{
    if (!link.startsWith(u"ss://"))
        return nullptr;
    QStringView body = link.mid(5);
    // The name is the piece between the first "#" and the next one.
    std::optional<QStringView> nameText;
    // The name is cut off before the body is tested for "@"; otherwise an "@" in the name would
    // make a base64 body look like the plain shape.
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
        // The body is tried as written and then padded. The second try also runs when the first
        // gives bytes that are not UTF-8.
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
    if (!uri || uri->host().isEmpty())
        return nullptr;

    // The method and password change together, and only when a colon is found in the plain or
    // decoded user information.
    QString method = QStringLiteral("aes-256-gcm");
    QString password;
    const QStringView info = uri->userInfo();
    // The split is at the first colon, so a password may hold more of them: "m:a:b" gives the
    // method "m" and the password "a:b".
    if (const qsizetype colon = info.indexOf(u':'); colon >= 0) {
        // SIP002 plain form: method and password each percent-encoded (AEAD-2022 keys).
        method = userPiece(QStringView(info).left(colon));
        password = userPiece(QStringView(info).mid(colon + 1));
    } else {
        // Percent-decoding comes first so that an escaped "=" counts as padding. The URL-safe "-"
        // and "_" are then mapped to the standard "+" and "/".
        QString b64 = linktext::percentDecode(info);
        b64.replace(u'-', u'+').replace(u'_', u'/');
        if (auto bytes = linktext::decodeBase64(linktext::pad(b64))) {
            if (auto decoded = linktext::decodeUtf8(*bytes)) {
                if (const qsizetype c = decoded->indexOf(u':'); c >= 0) {
                    // These parts are used as decoded; the percent-decoding of the plain form
                    // applies only to text that stood in the link itself.
                    method = decoded->left(c);
                    password = decoded->mid(c + 1);
                }
            }
        }
    }

    Fields f;
    // The name comes from the link itself because a rebuilt URI does not carry the link's
    // fragment. The second case arises when the decoded base64 text holds a "#" of its own.
    if (nameText)
        f.name = decodeNodeName(*nameText, QStringLiteral("Shadowsocks"));
    else if (!uri->fragment().isEmpty())
        f.name = nameOf(*uri, QStringLiteral("Shadowsocks"));
    else
        f.name = QStringLiteral("Shadowsocks");
    f.server = uri->host();
    f.port = uri->port();
    f.type = QStringLiteral("shadowsocks");
    // The password and the method go to uuid and security, the same places where fromClashConfig
    // puts them for "ss" nodes.
    f.uuid = password;
    f.security = method;
    f.extra = jsonbuild::object(2);
    set(f.extra, "method", text(method));
    set(f.extra, "password", text(password));
    // For this type only the server is checked for quotes, so a password may contain them.
    if (!acceptable(f))
        return nullptr;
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
    if (hp.host.isEmpty() || !hp.portValid)
        return nullptr;
    // A port of 0 is replaced by 443 in this parser, so the node always has a port to dial.
    if (hp.port == 0)
        hp.port = 443;

    Json extra = jsonbuild::object(2 + uri->queryCount());
    set(extra, "password", text(auth));
    // With neither "sni" nor "peer", the host from the URI is used, so the key is present in
    // either case.
    auto sni = uri->queryUtf8({u"sni", u"peer"});
    set(extra, "sni", sni ? std::move(*sni) : text(uri->host()));
    if (auto insecure = linktext::parseBool(uri->query({u"insecure", u"allowInsecure"})))
        set(extra, "allowInsecure", *insecure);
    // Either spelling is stored under the one key "obfs".
    putIfPresent(extra, "obfs", uri->queryUtf8({u"obfuscation", u"obfs"}));
    putIfPresent(extra, "obfs-type", uri->queryUtf8({u"obfs-type"}));
    putIfPresent(extra, "obfs-password", uri->queryUtf8({u"obfs-password"}));
    static constexpr std::pair<const char*, QStringView> bandwidths[]
        = {{"up_mbps", u"up_mbps"}, {"down_mbps", u"down_mbps"}};
    for (const auto& [key, name] : bandwidths) {
        if (auto value = uri->query(name)) {
            // A bandwidth that is written but is no whole number counts as 100; an absent one adds
            // no key. So "up_mbps=50" gives 50 and "up_mbps=fast" gives 100.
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
    // Set to "udp" whatever the link's parameters say.
    f.network = QStringLiteral("udp");
    f.extra = std::move(extra);
    if (!acceptable(f))
        return nullptr;
    return make(std::move(f));
}

ServerNodePtr ServerNode::fromTuic(QStringView link)
{
    if (!link.startsWith(u"tuic://"))
        return nullptr;
    const auto uri = ShareUri::parse(link);
    // The host must come from the URI here; hostWithFallback is not used.
    if (!uri || uri->host().isEmpty())
        return nullptr;
    const QStringView info = uri->userInfo();
    QString id;
    QString password;
    // The split is done on the raw text and each piece is decoded afterwards, so "a%3Ab:p" gives
    // the id "a:b" and the password "p".
    if (info.contains(u':')) {
        const QList<QStringView> pieces = info.split(u':');
        id = userPiece(pieces[0]);
        password = userPiece(pieces.value(1));
    } else {
        // Without a colon, the one value serves as both id and password.
        id = password = userPiece(info);
    }

    Fields f;
    f.name = nameOf(*uri, QStringLiteral("TUIC"));
    f.server = uri->host();
    f.port = uri->port();
    f.type = QStringLiteral("tuic");
    f.uuid = id;
    // These four keys are present in every node made here, with null for a parameter the link
    // lacks. The network and security fields stay unset.
    f.extra = jsonbuild::object(4);
    set(f.extra, "uuid", text(id));
    set(f.extra, "password", text(password));
    set(f.extra, "congestion_control", textOrNull(uri->queryUtf8({u"congestion_control"})));
    set(f.extra, "sni", textOrNull(uri->queryUtf8({u"sni"})));
    if (!acceptable(f))
        return nullptr;
    return make(std::move(f));
}

ServerNodePtr ServerNode::fromWireGuard(QStringView link)
{
    if (!link.startsWith(u"wg://") && !link.startsWith(u"wireguard://"))
        return nullptr;
    // Kept in a local because the URI may refer to this text until the function returns. An empty
    // result means no slash needed escaping, and the link is then parsed as given.
    const QString escaped = keySlashesEscaped(link);
    const auto uri = ShareUri::parse(escaped.isEmpty() ? link : QStringView(escaped));
    if (!uri || uri->host().isEmpty())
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
    // A missing MTU and one that is no whole number both end up as null in extra.
    const auto mtu = mtuText ? linktext::parseWholeNumber(*mtuText) : std::nullopt;
    set(f.extra, "mtu", mtu ? Json(*mtu) : Json(nullptr));
    set(f.extra, "reserved", textOrNull(uri->queryUtf8({u"reserved"})));
    // The private key is not checked for quotes, since this type's credential is not a user id;
    // only the server can cause a refusal.
    if (!acceptable(f))
        return nullptr;
    return make(std::move(f));
}
