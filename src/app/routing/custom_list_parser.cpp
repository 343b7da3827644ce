#include "routing/custom_list_parser.h"

#include "core/errors.h"
#include "l10n/tr.h"
#include "routing/ip_address.h"

#include <QSet>
#include <QUrl>

namespace {

using routing::IpAddress;

bool isSpaceOrControl(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control;
}

// Address, optional "/" and prefix length → the network with its host bits cleared.
std::optional<QString> normalizeCidr(QStringView text)
{
    const qsizetype slash = text.indexOf(u'/');
    const QStringView addressPart = slash < 0 ? text : text.left(slash);
    if (slash >= 0 && text.indexOf(u'/', slash + 1) >= 0)
        return std::nullopt;
    auto address = routing::parseIp(addressPart);
    if (!address)
        return std::nullopt;
    const int maxPrefix = address->bitCount();
    int prefix = maxPrefix;
    if (slash >= 0) {
        const QStringView digits = text.mid(slash + 1);
        if (digits.isEmpty() || digits.size() > 3)
            return std::nullopt;
        prefix = 0;
        for (QChar c : digits) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            prefix = prefix * 10 + (c.unicode() - u'0');
        }
        if (prefix > maxPrefix)
            return std::nullopt;
    }
    for (int i = prefix; i < maxPrefix; ++i)
        address->bytes[std::size_t(i / 8)] &= quint8(~(0x80u >> (i % 8)));
    return routing::ipText(*address) + u'/' + QString::number(prefix);
}

// normalizeCidr(text) == text. IPv4 networks are checked in place, without making the text: this
// runs for every entry of every compile.
bool isCanonicalCidr(QStringView text)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return false; // the normal form always has a prefix
    const QStringView addressPart = text.left(slash);
    if (addressPart.contains(u':')) {
        const auto network = normalizeCidr(text);
        return network && *network == text;
    }
    const auto address = routing::parseIpv4(addressPart);
    if (!address)
        return false;
    const QStringView digits = text.mid(slash + 1);
    if (digits.isEmpty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == u'0'))
        return false;
    int prefix = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        prefix = prefix * 10 + (c.unicode() - u'0');
    }
    if (prefix > 32)
        return false;
    // Dotted decimal as ipText writes it: no part with a leading zero.
    for (qsizetype i = 0; i + 1 < addressPart.size(); ++i)
        if (addressPart[i] == u'0' && (i == 0 || addressPart[i - 1] == u'.') && addressPart[i + 1] != u'.')
            return false;
    const quint32 hostBits = prefix == 0 ? ~0u : (prefix == 32 ? 0u : ~0u >> prefix);
    return (address->v4() & hostBits) == 0;
}

// The shortest list of aligned networks that covers exactly start..end. 64-bit arithmetic, so a
// range that ends at 255.255.255.255 terminates.
QStringList rangeCover(quint32 start, quint32 end)
{
    if (end < start)
        throw FormatError(l10n::tr(u"IP 范围起点大于终点"));
    if (end - start > 0xFFFFFFu)
        throw FormatError(l10n::tr(u"IP 范围过大"));
    QStringList out;
    quint64 a = start;
    const quint64 b = end;
    while (a <= b) {
        int p = 32;
        while (p > 0) {
            const quint64 block = quint64(1) << (33 - p);
            if ((a & (block - 1)) != 0 || a + block - 1 > b)
                break;
            --p;
        }
        out << routing::ipText(IpAddress::fromV4(quint32(a))) + u'/' + QString::number(p);
        a += quint64(1) << (32 - p);
    }
    return out;
}

bool isLabel(QStringView label)
{
    // The label pattern, by hand: this runs for every entry of every compile.
    const qsizetype n = label.size();
    if (n < 1 || n > 63)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = label[i].unicode();
        const bool alnum = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
        if (alnum)
            continue;
        if (c == u'-' && i != 0 && i != n - 1)
            continue;
        return false;
    }
    return true;
}

bool isDomain(QStringView text)
{
    if (text.isEmpty() || text.size() > 253)
        return false;
    int labels = 0;
    for (QStringView label : text.tokenize(u'.')) {
        if (!isLabel(label))
            return false;
        ++labels;
    }
    return labels >= 2;
}

// The host part of "scheme://authority/…" as written, to tell a Unicode host from its ACE form.
bool authorityHasNonAscii(QStringView text)
{
    const qsizetype start = text.indexOf(u"://") + 3;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'/' || c == u'?' || c == u'#')
            break;
        if (c.unicode() > 0x7F)
            return true;
    }
    return false;
}

// Two IPv4 addresses joined by "-" (blanks allowed around them), read as a range.
std::optional<std::pair<quint32, quint32>> ipv4Range(QStringView text)
{
    if (!text.contains(u'-') || text.contains(u'/'))
        return std::nullopt;
    const qsizetype dash = text.indexOf(u'-');
    if (text.indexOf(u'-', dash + 1) >= 0)
        return std::nullopt;
    const auto a = routing::parseIpv4(text.left(dash).trimmed());
    const auto b = routing::parseIpv4(text.mid(dash + 1).trimmed());
    if (!a || !b)
        return std::nullopt;
    return std::pair {a->v4(), b->v4()};
}

// What parseLine keeps of "keyword:" and the text, unchanged.
bool isCanonicalKeyword(const QString& value)
{
    if (value.isEmpty())
        return false;
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u'#' || u == u'/' || isSpaceOrControl(c) || (u >= 0xFF01 && u <= 0xFF5E) || u == 0x3000 || u == 0x3002
            || u == 0xFF61)
            return false;
    }
    return value.isLower();
}

CustomEntry makeEntry(QString value, EntryKind kind, RuleAction action, qint64 now)
{
    return CustomEntry(std::move(value), kind, action, true, {}, now);
}

QList<CustomEntry> rangeEntries(std::pair<quint32, quint32> range, RuleAction action, qint64 now)
{
    QList<CustomEntry> out;
    for (const QString& network : rangeCover(range.first, range.second))
        out << makeEntry(network, EntryKind::ipCidr, action, now);
    return out;
}

} // namespace

const QRegularExpression& CustomListParser::labelPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]([a-z0-9_-]{0,61}[a-z0-9_])?$"));
    return pattern;
}

QString CustomListParser::normalizeInput(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            out += QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            out += u' ';
        else if (u == 0x3002 || u == 0xFF61)
            out += u'.';
        else
            out += c;
    }
    return out.trimmed();
}

std::optional<QList<CustomEntry>> CustomListParser::parseLine(QStringView line, RuleAction action, qint64 now)
{
    QString text = normalizeInput(line);
    const qsizetype hash = text.indexOf(u'#');
    if (hash == 0)
        return std::nullopt;
    if (hash > 0)
        text = text.left(hash).trimmed();
    if (text.isEmpty())
        return std::nullopt;

    std::optional<EntryKind> kind;
    const QString lower = text.toLower();
    for (const auto& [prefix, k] : {std::pair {QStringView(u"full:"), EntryKind::domainFull},
             std::pair {QStringView(u"keyword:"), EntryKind::domainKeyword},
             std::pair {QStringView(u"domain:"), EntryKind::domainSuffix}}) {
        if (lower.startsWith(prefix)) {
            kind = k;
            text = text.mid(prefix.size()).trimmed();
            break;
        }
    }

    if (kind == EntryKind::domainKeyword) {
        const QString keyword = text.toLower();
        const bool bad = keyword.isEmpty() || keyword.contains(u'/')
            || std::any_of(keyword.cbegin(), keyword.cend(), isSpaceOrControl);
        if (bad)
            throw FormatError(l10n::tr(u"关键词不能为空或含空格"));
        return QList<CustomEntry> {makeEntry(keyword, EntryKind::domainKeyword, action, now)};
    }

    if (!kind) {
        if (const auto range = ipv4Range(text))
            return rangeEntries(*range, action, now);
        if (auto network = normalizeCidr(text))
            return QList<CustomEntry> {makeEntry(*network, EntryKind::ipCidr, action, now)};
    }

    bool hostIsAddress = false;
    if (text.contains(u"://")) {
        const QUrl url(text);
        const QString host = url.isValid() ? url.host(QUrl::EncodeUnicode) : QString();
        if (host.isEmpty())
            throw FormatError(l10n::tr(u"网址无法识别"));
        // A Unicode host fails below like a bare Unicode name; its ACE form would not.
        text = authorityHasNonAscii(text) ? url.host(QUrl::FullyDecoded) : host;
        // The URL parser has already taken off the port; an IPv6 host must not lose a group.
        hostIsAddress = routing::parseIp(text).has_value();
    } else if (const qsizetype slash = text.indexOf(u'/'); slash > 0) {
        text = text.left(slash);
    }
    text = text.toLower();
    if (text.startsWith(u"*."))
        text.remove(0, 2);
    if (text.startsWith(u'.'))
        text.remove(0, 1);
    if (text.endsWith(u'.'))
        text.chop(1);
    if (!hostIsAddress) {
        const qsizetype colon = text.lastIndexOf(u':');
        if (colon > 0 && !text.contains(u']'))
            text.truncate(colon);
    }

    // A range written as a URL, with a path or port, "*." or a prefix is still a range: as a name
    // it would match nothing, and the compiler would leave it out.
    if (const auto range = ipv4Range(text))
        return rangeEntries(*range, action, now);

    if (routing::parseIp(text)) {
        if (auto network = normalizeCidr(text))
            return QList<CustomEntry> {makeEntry(*network, EntryKind::ipCidr, action, now)};
    }
    if (isDomain(text))
        return QList<CustomEntry> {makeEntry(text, kind.value_or(EntryKind::domainSuffix), action, now)};
    throw FormatError(l10n::trf(u"不是有效的域名或 IP：{raw}", {{QStringLiteral("raw"), line.toString()}}));
}

ParseResult CustomListParser::parseText(
    QStringView text, RuleAction action, const QList<CustomEntry>& existing, qint64 now)
{
    QSet<QString> seen;
    seen.reserve(existing.size());
    for (const CustomEntry& e : existing)
        seen.insert(e.key());

    ParseResult result;
    int number = 0;
    for (QStringView line : text.tokenize(u'\n')) {
        ++number;
        if (line.endsWith(u'\r'))
            line.chop(1);
        std::optional<QList<CustomEntry>> entries;
        try {
            entries = parseLine(line, action, now);
        } catch (const FormatError& e) {
            result.errors << l10n::trf(u"第 {n} 行：{msg}",
                {{QStringLiteral("n"), QString::number(number)}, {QStringLiteral("msg"), e.message()}});
            continue;
        }
        if (!entries)
            continue;
        for (CustomEntry& e : *entries) {
            QString key = e.key();
            if (seen.contains(key)) {
                ++result.duplicates;
                continue;
            }
            seen.insert(std::move(key));
            result.entries << std::move(e);
        }
    }
    return result;
}

bool CustomListParser::isPrivateTarget(const CustomEntry& entry)
{
    if (entry.kind() != EntryKind::ipCidr) {
        const QString& v = entry.value();
        return v == u"localhost" || v.endsWith(u".local") || v.endsWith(u".lan");
    }
    const qsizetype slash = entry.value().indexOf(u'/');
    const auto address
        = routing::parseIp(slash < 0 ? QStringView(entry.value()) : QStringView(entry.value()).left(slash));
    if (!address)
        return false;
    const auto& b = address->bytes;
    if (address->v6) {
        bool loopback = b[15] == 1;
        for (std::size_t i = 0; i < 15 && loopback; ++i)
            loopback = b[i] == 0;
        const bool linkLocal = b[0] == 0xFE && (b[1] & 0xC0) == 0x80;
        return loopback || linkLocal;
    }
    return b[0] == 127 || (b[0] == 169 && b[1] == 254) || b[0] == 10 || (b[0] == 172 && b[1] >= 16 && b[1] <= 31)
        || (b[0] == 192 && b[1] == 168) || (b[0] == 100 && b[1] >= 64 && b[1] <= 127);
}

bool CustomListParser::isCanonical(EntryKind kind, const QString& value)
{
    // The answer of reading entry.text() back with parseLine, without its general steps: this runs
    // for every entry of every compile.
    switch (kind) {
    case EntryKind::ipCidr:
        return isCanonicalCidr(value);
    case EntryKind::domainKeyword:
        return isCanonicalKeyword(value);
    case EntryKind::domainFull:
        return isDomain(value) && !routing::parseIp(value) && !ipv4Range(value);
    case EntryKind::domainSuffix:
        return isDomain(value) && !routing::parseIp(value) && !ipv4Range(value);
    }
    return false;
}
