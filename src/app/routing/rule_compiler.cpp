/*
 * Compiles the routing settings into the DNS and routing JSON for two cores, Xray and sing-box.
 * Both builders start from the same filtered entries, sort them so that the more specific come
 * first, and emit rules whose order matters, because the first match wins. The order runs from the
 * node's own addresses over DNS and the user's entries to private ranges, presets, the cn and
 * foreign lists and a default. The DNS part is split by the same direction and entries. The
 * inbound direction swaps the outbounds of presets, lists and default.
 */
#include "routing/rule_compiler.h"

#include "core/errors.h"
#include "core/log.h"
#include "l10n/tr.h"
#include "routing/custom_list_parser.h"
#include "routing/ip_address.h"

#include <algorithm>
#include <vector>

namespace {

Json strings(const QStringList& list)
{
    return json::fromStringList(list);
}

std::string utf8(std::string_view prefix, const QString& text)
{
    return std::string(prefix) + json::toStd(text);
}

std::string utf8(const QString& text)
{
    return utf8({}, text);
}

const char* outboundTag(bool direct)
{
    return direct ? "direct" : "proxy";
}

// A lower rank comes first in the rules, so an exact host beats a suffix and a suffix beats a
// keyword. sortDomains drops networks before it asks, so rank 3 does not occur there.
int kindRank(EntryKind kind)
{
    switch (kind) {
    case EntryKind::domainFull:
        return 0;
    case EntryKind::domainSuffix:
        return 1;
    case EntryKind::domainKeyword:
        return 2;
    case EntryKind::ipCidr:
        break;
    }
    return 3;
}

int prefixLength(const QString& value)
{
    const QStringView digits = QStringView(value).mid(value.lastIndexOf(u'/') + 1);
    bool ok = !digits.isEmpty();
    int prefix = 0;
    for (QChar c : digits) {
        // The limit is tested before the next digit is added, so the value ends at 1000009 at most
        // and the int cannot overflow.
        if (c < u'0' || c > u'9' || prefix > 100000) {
            ok = false;
            break;
        }
        prefix = prefix * 10 + (c.unicode() - u'0');
    }
    if (!ok)
        throw FormatError(l10n::trf(u"不是有效的域名或 IP：{raw}", {{QStringLiteral("raw"), value}}));
    return prefix;
}

} // namespace

RuleCompiler::RuleCompiler(RoutingSettings settings, QString nodeHost, RoutingBuildConfig config)
    : settings_(std::move(settings))
    , nodeHost_(std::move(nodeHost))
    , config_(std::move(config))
{
}

// ---- shared by both cores ----

RuleCompiler::Entries RuleCompiler::effective() const
{
    // In the global direction the rest goes to the proxy anyway, so only direct entries matter,
    // and these only with blacklistInGlobal on.
    const bool global = settings_.direction() == RoutingDirection::global;
    if (global && !settings_.blacklistInGlobal())
        return {};
    Entries out;
    out.reserve(std::size_t(settings_.entries().size()));
    for (const CustomEntry& e : settings_.entries()) {
        if (!settings_.isActive(e) || (global && e.action() != RuleAction::direct))
            continue;
        // Stored and synced values are not trusted: only what the parser itself would produce reaches
        // a core, so no outside text can name a rule file or stop the core from starting.
        if (!CustomListParser::isCanonical(e)) {
            // json::dump escapes quotes and control characters for the log. The entry is skipped
            // without throwing, so one bad value does not cost the whole configuration.
            applog::line(u"[RuleCompiler]",
                QStringLiteral("skipping an entry that is no valid %1: %2")
                    .arg(routing::memberName(e.kind()), json::dump(Json(json::toStd(e.value())))));
            continue;
        }
        // These are pointers into settings_, not copies; they hold only while the compiler exists
        // and its entries stay unchanged.
        out.push_back(&e);
    }
    return out;
}

bool RuleCompiler::nodeIsIp() const
{
    return routing::parseIp(nodeHost_).has_value();
}

bool RuleCompiler::nodeIsDomain() const
{
    return !nodeHost_.isEmpty() && !nodeIsIp();
}

QStringList RuleCompiler::nodePatterns() const
{
    QStringList n;
    // "full:" matches this one host, while "domain:" also covers the subdomains of the service
    // domain. The second pattern is added without condition, so the list is never empty.
    if (nodeIsDomain())
        n << QStringLiteral("full:") + nodeHost_;
    n << QStringLiteral("domain:") + config_.serviceDomain;
    return n;
}

namespace {

std::vector<const CustomEntry*> pointers(const QList<CustomEntry>& entries)
{
    std::vector<const CustomEntry*> out;
    out.reserve(std::size_t(entries.size()));
    for (const CustomEntry& e : entries)
        out.push_back(&e);
    return out;
}

QList<CustomEntry> values(const std::vector<const CustomEntry*>& entries)
{
    QList<CustomEntry> out;
    out.reserve(qsizetype(entries.size()));
    for (const CustomEntry* e : entries)
        out << *e;
    return out;
}

} // namespace

QList<CustomEntry> RuleCompiler::sortDomains(const QList<CustomEntry>& entries)
{
    return values(sortDomains(pointers(entries)));
}

QList<CustomEntry> RuleCompiler::sortIps(const QList<CustomEntry>& entries)
{
    return values(sortIps(pointers(entries)));
}

RuleCompiler::Entries RuleCompiler::sortDomains(const Entries& entries)
{
    struct Key {
        int rank;
        int dots;
        std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CustomEntry& e = *entries[i];
        if (e.kind() == EntryKind::ipCidr)
            continue;
        // Only suffixes are ranked by dots, more dots first: "mail.example.com" (2) precedes
        // "example.com" (1). The narrower rule has to come first, or the wider suffix would match
        // its hosts too and win.
        keys.push_back({kindRank(e.kind()), e.kind() == EntryKind::domainSuffix ? int(e.value().count(u'.')) : 0, i});
    }
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.dots != b.dots)
            return a.dots > b.dots;
        const int c = QString::compare(entries[a.index]->value(), entries[b.index]->value(), Qt::CaseSensitive);
        if (c != 0)
            return c < 0;
        // std::sort is not stable, so the index settles entries with equal kind and text and makes
        // the order fully determined.
        return a.index < b.index;
    });
    Entries out;
    out.reserve(keys.size());
    for (const Key& k : keys)
        out.push_back(entries[k.index]);
    return out;
}

RuleCompiler::Entries RuleCompiler::sortIps(const Entries& entries)
{
    std::vector<std::pair<int, const CustomEntry*>> keys;
    for (const CustomEntry* e : entries)
        if (e->kind() == EntryKind::ipCidr)
            keys.emplace_back(prefixLength(e->value()), e);
    // Stable, so networks of equal length keep their stored order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    Entries out;
    out.reserve(keys.size());
    for (const auto& k : keys)
        out.push_back(k.second);
    return out;
}

std::string RuleCompiler::xrayDomain(const CustomEntry& entry)
{
    // Xray takes a domain text without a prefix as a substring match, so each domain kind needs
    // its own prefix. A network is returned bare.
    switch (entry.kind()) {
    case EntryKind::domainFull:
        return utf8("full:", entry.value());
    case EntryKind::domainKeyword:
        return utf8("keyword:", entry.value());
    case EntryKind::domainSuffix:
        return utf8("domain:", entry.value());
    case EntryKind::ipCidr:
        break;
    }
    return utf8(entry.value());
}

QStringList RuleCompiler::presetGeosites() const
{
    QStringList out;
    for (const RoutingPreset& p : RoutingPreset::all())
        if (settings_.presetOn(p) && !p.xrayGeosite.isEmpty())
            out << p.xrayGeosite;
    return out;
}

QStringList RuleCompiler::presetDomainSuffixes() const
{
    QStringList out;
    for (const RoutingPreset& p : RoutingPreset::all())
        if (settings_.presetOn(p))
            out << p.domainSuffixes;
    return out;
}

QStringList RuleCompiler::presetXrayDomains() const
{
    QStringList out;
    for (const QString& s : presetDomainSuffixes())
        out << QStringLiteral("domain:") + s;
    return out;
}

QStringList RuleCompiler::presetRuleSets() const
{
    // A tag listed here may be missing from the available rule sets; singbox() filters the list
    // through use().
    QStringList out;
    for (const RoutingPreset& p : RoutingPreset::all())
        if (settings_.presetOn(p) && !p.ruleSetTag.isEmpty())
            out << p.ruleSetTag;
    return out;
}

// ---- Xray ----

namespace {

// {"type": "field", <matcher>: values, "outboundTag": tag}
Json fieldRule(const char* matcher, Json values, const char* tag)
{
    Json r = json::object(5);
    r["type"] = "field";
    r[matcher] = std::move(values);
    r["outboundTag"] = tag;
    return r;
}

// Runs of equal action in sorted order: one rule each, made by `rule` from the run's values and
// whether the run is direct.
template <typename Text, typename Rule>
void pushRuns(Json& rules, const std::vector<const CustomEntry*>& sorted, Text text, Rule rule)
{
    // Direct, direct, proxy, direct becomes three rules with two, one and one values. Joining the
    // last with the first would move it ahead of the proxy entry and undo the sort order. The
    // inner loop takes at least one entry, which is what moves i forward. `text` gets the index,
    // so a caller can look up prepared texts.
    for (std::size_t i = 0; i < sorted.size();) {
        const RuleAction action = sorted[i]->action();
        Json values = Json::array();
        for (; i < sorted.size() && sorted[i]->action() == action; ++i)
            values.push_back(text(i));
        rules.push_back(rule(std::move(values), action == RuleAction::direct));
    }
}

Json array(const std::vector<std::string>& items)
{
    Json a = Json::array();
    a.get_ref<Json::array_t&>().reserve(items.size());
    for (const std::string& item : items)
        a.push_back(item);
    return a;
}

std::vector<std::string> texts(const QStringList& list)
{
    std::vector<std::string> out;
    out.reserve(std::size_t(list.size()));
    for (const QString& s : list)
        out.push_back(json::toStd(s));
    return out;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& items)
{
    to.insert(to.end(), items.begin(), items.end());
}

} // namespace

Json RuleCompiler::xray() const
{
    const Entries entries = effective();
    const Entries domains = sortDomains(entries);
    // Each domain's pattern goes into a rule and into a DNS server's list.
    std::vector<std::string> domainTexts;
    // Index i means the same entry in domains and domainTexts; pushRuns and xrayDns rely on it.
    domainTexts.reserve(domains.size());
    for (const CustomEntry* e : domains)
        domainTexts.push_back(xrayDomain(*e));
    const RoutingDirection mode = settings_.direction();
    const bool inbound = mode == RoutingDirection::inbound;
    const bool notGlobal = mode != RoutingDirection::global;

    Json rules = Json::array();
    // Traffic to the node and the service domain must leave directly before another rule can send
    // it to the proxy, which would lead the proxy's own connection back into itself.
    rules.push_back(fieldRule("domain", strings(nodePatterns()), "direct"));

    QStringList directIps;
    if (nodeIsIp())
        directIps << nodeHost_;
    if (!config_.panelOriginIp.isEmpty())
        directIps << config_.panelOriginIp + QStringLiteral("/32");
    rules.push_back(fieldRule("ip", strings(directIps), "direct"));
    // This must come before the rules for the DNS addresses, or a client's query to one of them
    // would leave as ordinary traffic instead of reaching dns-out. The inbound tags keep the
    // core's own queries out: those carry the tag "dns-internal" and would otherwise loop back to
    // the resolver.
    Json dnsRule = json::object(5);
    dnsRule["type"] = "field";
    dnsRule["port"] = "53";
    dnsRule["inboundTag"] = Json::array({"socks", "http"});
    dnsRule["outboundTag"] = "dns-out";
    rules.push_back(std::move(dnsRule));
    rules.push_back(fieldRule("ip", strings(config_.domesticDnsIps), "direct"));
    rules.push_back(fieldRule("ip", strings(config_.foreignDnsIps), "proxy"));

    // The user's entries stand before private ranges, presets and geosites, so they override all
    // of these.
    pushRuns(
        rules, domains, [&](std::size_t i) { return domainTexts[i]; },
        [](Json values, bool direct) { return fieldRule("domain", std::move(values), outboundTag(direct)); });
    const Entries ips = sortIps(entries);
    pushRuns(
        rules, ips, [&](std::size_t i) { return utf8(ips[i]->value()); },
        [](Json values, bool direct) { return fieldRule("ip", std::move(values), outboundTag(direct)); });

    rules.push_back(fieldRule("ip", Json::array({"ext:geoip-cn-private.dat:private"}), "direct"));
    rules.push_back(fieldRule("domain", Json::array({"geosite:private"}), "direct"));

    const std::vector<std::string> presetDomains = texts(presetXrayDomains());
    // Preset suffixes apply in the global direction too, where they go direct; the preset geosites
    // below do not. outboundTag(!inbound) gives "proxy" in the inbound direction and "direct"
    // otherwise.
    if (!presetDomains.empty())
        rules.push_back(fieldRule("domain", array(presetDomains), outboundTag(!inbound)));
    if (notGlobal) {
        const QStringList geosites = presetGeosites();
        if (!geosites.isEmpty())
            rules.push_back(fieldRule("domain", strings(geosites), outboundTag(!inbound)));
        rules.push_back(fieldRule("domain", Json::array({"geosite:cn"}), outboundTag(!inbound)));
        rules.push_back(
            fieldRule("domain", Json::array({"geosite:gfw", "geosite:geolocation-!cn"}), outboundTag(inbound)));
        rules.push_back(fieldRule("ip", Json::array({"ext:geoip-cn-private.dat:cn"}), outboundTag(!inbound)));
    }
    Json last = json::object(5);
    last["type"] = "field";
    last["network"] = "tcp,udp";
    last["outboundTag"] = outboundTag(inbound);
    rules.push_back(std::move(last));

    Json kept = Json::array();
    for (Json& r : rules) {
        // A rule whose list is empty has no condition left, as when the node is no IP and no panel
        // address is set, so it is dropped. Rules with neither member, such as the port 53 rule
        // and the last one, stay.
        const Json* domain = json::member(r, "domain");
        const Json* ip = json::member(r, "ip");
        if ((domain && domain->empty()) || (ip && ip->empty()))
            continue;
        kept.push_back(std::move(r));
    }

    Json routing = json::object(5);
    routing["domainStrategy"] = "IPIfNonMatch";
    routing["rules"] = std::move(kept);
    Json out = json::object(5);
    out["dns"] = xrayDns(domains, domainTexts, presetDomains);
    out["routing"] = std::move(routing);
    return out;
}

Json RuleCompiler::xrayDns(const Entries& sortedDomains, const std::vector<std::string>& domainTexts,
    const std::vector<std::string>& presetDomains) const
{
    std::vector<std::string> dp;
    std::vector<std::string> pp;
    for (std::size_t i = 0; i < sortedDomains.size(); ++i)
        (sortedDomains[i]->action() == RuleAction::direct ? dp : pp).push_back(domainTexts[i]);

    const RoutingDirection mode = settings_.direction();
    const bool global = mode == RoutingDirection::global;
    const std::string d1 = json::toStd(config_.domesticDnsIps.value(0));
    const std::string f1 = json::toStd(config_.foreignDnsIps.value(0));
    const std::string f3 = json::toStd(config_.foreignDnsIps.value(2));
    const std::vector<std::string> n = texts(nodePatterns());
    const std::vector<std::string> foreignSites = {"geosite:gfw", "geosite:geolocation-!cn"};
    const auto server = [](std::string address, std::vector<std::string> domains) {
        Json s = json::object(5);
        s["address"] = std::move(address);
        // A server without "domains" serves as a fallback for names that no list claims, so the
        // member is left out instead of written empty.
        if (!domains.empty())
            s["domains"] = array(domains);
        return s;
    };

    Json servers = Json::array();
    if (mode == RoutingDirection::inbound) {
        std::vector<std::string> first = n;
        append(first, dp);
        append(first, foreignSites);
        // "localhost" means the system resolver. skipFallback keeps this server to the names
        // listed here; the bare "localhost" added last is the fallback after the second server.
        Json s1 = server("localhost", std::move(first));
        s1["skipFallback"] = true;
        servers.push_back(std::move(s1));
        std::vector<std::string> second = pp;
        append(second, presetDomains);
        second.push_back("geosite:cn");
        Json s2 = server("https://" + d1 + "/dns-query", std::move(second));
        s2["skipFallback"] = false;
        servers.push_back(std::move(s2));
        servers.push_back("localhost");
    } else {
        // "https+local" sends the query straight out past the routing rules, so the node's name
        // can be resolved before the proxy works.
        const std::string localDoh = "https+local://" + d1 + "/dns-query";
        std::vector<std::string> first = n;
        append(first, dp);
        append(first, presetDomains);
        if (!global) {
            first.push_back("geosite:cn");
            append(first, texts(presetGeosites()));
        }
        Json s1 = server(localDoh, std::move(first));
        s1["skipFallback"] = true;
        servers.push_back(std::move(s1));
        if (!global) {
            const Json cnIps = Json::array({"ext:geoip-cn-private.dat:cn"});
            // With no domain list this is a fallback for unlisted names. Its answer counts only
            // when the address lies in the cn list; otherwise the next servers are asked. Both key
            // spellings must carry the same list.
            Json s2 = server(localDoh, {});
            s2["expectedIPs"] = cnIps;
            s2["expectIPs"] = cnIps;
            servers.push_back(std::move(s2));
        }
        std::vector<std::string> third = pp;
        append(third, foreignSites);
        // The routing rules send the foreign DNS addresses to the proxy, so these names are not
        // asked for over the direct line. The server after it has no domains and is the fallback
        // for other names.
        servers.push_back(server("https://" + f1 + "/dns-query", std::move(third)));
        servers.push_back(server("https://" + f3 + "/dns-query", {}));
        std::vector<std::string> fifth = n;
        append(fifth, dp);
        append(fifth, presetDomains);
        fifth.push_back("geosite:cn");
        // A second way for names of the direct side: plain DNS on port 53 to the same domestic
        // address that the first server reaches over HTTPS. skipFallback keeps other names away
        // from it.
        Json s5 = json::object(5);
        s5["address"] = d1;
        s5["port"] = 53;
        s5["domains"] = array(fifth);
        s5["skipFallback"] = true;
        servers.push_back(std::move(s5));
    }

    Json dns = json::object(5);
    dns["servers"] = std::move(servers);
    dns["queryStrategy"] = "UseIPv4";
    dns["tag"] = "dns-internal";
    return dns;
}

// ---- sing-box ----

Json RuleCompiler::sbDomainMatch(Entries::const_iterator begin, Entries::const_iterator end)
{
    Json o = json::object(5);
    for (auto it = begin; it != end; ++it) {
        const CustomEntry& e = **it;
        // sing-box treats the domain lists of one rule as alternatives, so the kinds can share a
        // rule. A network would land in "domain_suffix", so callers must pass domain entries only.
        const char* key = e.kind() == EntryKind::domainFull ? "domain"
            : e.kind() == EntryKind::domainKeyword          ? "domain_keyword"
                                                            : "domain_suffix";
        o[key].push_back(utf8(e.value()));
    }
    return o;
}

Json RuleCompiler::singbox(const QSet<QString>& availableRuleSets, const QString& rulesDir) const
{
    const Entries entries = effective();
    const RoutingDirection mode = settings_.direction();
    const bool inbound = mode == RoutingDirection::inbound;
    const bool notGlobal = mode != RoutingDirection::global;

    QStringList used;
    // Beyond the test this records the tag for the declarations further down. An unavailable tag
    // must not appear in a rule, since sing-box does not start with a reference to an undeclared
    // set.
    const auto use = [&](const QString& tag) {
        if (!availableRuleSets.contains(tag))
            return false;
        if (!used.contains(tag))
            used << tag;
        return true;
    };
    // A match object, then one more key.
    const auto with = [](Json match, const char* key, Json value) {
        match[key] = std::move(value);
        return match;
    };
    const auto pair = [](const char* key, Json value, const char* key2, const char* value2) {
        Json r = json::object(2);
        r[key] = std::move(value);
        r[key2] = value2;
        return r;
    };
    const auto ruleSets = [&](const QStringList& tags, const char* key, const char* value) {
        return pair("rule_set", strings(tags), key, value);
    };

    Json nodeMatch = json::object(5);
    if (nodeIsDomain())
        nodeMatch["domain"] = Json::array({json::toStd(nodeHost_)});
    nodeMatch["domain_suffix"] = Json::array({json::toStd(config_.serviceDomain)});

    Json rules = Json::array();
    // Sniffing goes first because the DNS rule needs the detected protocol and the domain rules
    // need the detected host name. It does not end the matching, unlike the rules after it.
    rules.push_back(Json {{"action", "sniff"}});
    rules.push_back(Json {{"protocol", "dns"}, {"action", "hijack-dns"}});
    // IPv6 is refused here and the DNS part answers with IPv4 only, so this rule and "ipv4_only"
    // belong together.
    rules.push_back(Json {{"ip_version", 6}, {"action", "reject"}});
    rules.push_back(with(nodeMatch, "outbound", "direct"));

    QStringList directIps;
    if (nodeIsIp())
        directIps << nodeHost_;
    if (!config_.panelOriginIp.isEmpty())
        directIps << config_.panelOriginIp + QStringLiteral("/32");
    for (const QString& ip : config_.domesticDnsIps)
        directIps << ip + QStringLiteral("/32");
    rules.push_back(pair("ip_cidr", strings(directIps), "outbound", "direct"));
    QStringList foreignIps;
    for (const QString& ip : config_.foreignDnsIps)
        foreignIps << ip + QStringLiteral("/32");
    rules.push_back(pair("ip_cidr", strings(foreignIps), "outbound", "proxy"));

    // Runs of equal action in sorted order, as in the Xray groups.
    const Entries domains = sortDomains(entries);
    // pushRuns collects one flat list, while sing-box needs the values split by kind, so the runs
    // are found here. Two direct entries and then a proxy one give a rule for [0, 2) and one for
    // [2, 3).
    for (auto i = domains.cbegin(); i != domains.cend();) {
        auto j = i;
        while (j != domains.cend() && (*j)->action() == (*i)->action())
            ++j;
        rules.push_back(with(sbDomainMatch(i, j), "outbound", outboundTag((*i)->action() == RuleAction::direct)));
        i = j;
    }
    const Entries ips = sortIps(entries);
    pushRuns(
        rules, ips, [&](std::size_t i) { return utf8(ips[i]->value()); },
        [&](Json values, bool direct) { return pair("ip_cidr", std::move(values), "outbound", outboundTag(direct)); });

    rules.push_back(Json {{"ip_is_private", true}, {"outbound", "direct"}});
    if (use(QStringLiteral("geosite-private")))
        rules.push_back(ruleSets({QStringLiteral("geosite-private")}, "outbound", "direct"));

    const std::vector<std::string> presetSuffixes = texts(presetDomainSuffixes());
    if (!presetSuffixes.empty())
        rules.push_back(pair("domain_suffix", array(presetSuffixes), "outbound", outboundTag(!inbound)));

    QStringList presetTags;
    bool cnRule = false;
    QStringList foreignTags;
    if (notGlobal) {
        // presetTags, cnRule and foreignTags remember what was accepted here, so the DNS rules
        // below use the same sets and name no undeclared one.
        for (const QString& tag : presetRuleSets())
            if (use(tag))
                presetTags << tag;
        if (!presetTags.isEmpty())
            rules.push_back(ruleSets(presetTags, "outbound", outboundTag(!inbound)));
        cnRule = use(QStringLiteral("geosite-cn"));
        if (cnRule)
            rules.push_back(ruleSets({QStringLiteral("geosite-cn")}, "outbound", outboundTag(!inbound)));
        for (const QString& tag : {QStringLiteral("geosite-gfw"), QStringLiteral("geosite-geolocation-!cn")})
            if (use(tag))
                foreignTags << tag;
        if (!foreignTags.isEmpty())
            rules.push_back(ruleSets(foreignTags, "outbound", outboundTag(inbound)));
        if (use(QStringLiteral("geoip-cn")))
            rules.push_back(ruleSets({QStringLiteral("geoip-cn")}, "outbound", outboundTag(!inbound)));
    }

    Json declarations = Json::array();
    // Each use() call has to come before this loop; a tag taken up later would stand in a rule
    // without a declaration.
    for (const QString& tag : used) {
        Json d = json::object(5);
        d["type"] = "local";
        d["tag"] = json::toStd(tag);
        d["format"] = "binary";
        d["path"] = json::toStd(rulesDir + u'/' + tag + QStringLiteral(".srs"));
        declarations.push_back(std::move(d));
    }

    // A proxied name gets a placeholder address from fakeip, a direct one its real address.
    // Presets and the cn list are proxied only in the inbound direction, so the two servers change
    // places there.
    const char* localOrFake = inbound ? "fakeip" : "local";
    const char* fakeOrLocal = inbound ? "local" : "fakeip";
    Json dnsRules = Json::array();
    // The node's name needs its real address, hence the first place, before a rule that could
    // answer with fakeip.
    dnsRules.push_back(with(nodeMatch, "server", "local"));
    Entries directDomains;
    Entries proxyDomains;
    for (const CustomEntry* e : entries)
        if (e->kind() != EntryKind::ipCidr)
            (e->action() == RuleAction::direct ? directDomains : proxyDomains).push_back(e);
    if (!directDomains.empty())
        dnsRules.push_back(with(sbDomainMatch(directDomains.cbegin(), directDomains.cend()), "server", "local"));
    if (!proxyDomains.empty())
        dnsRules.push_back(with(sbDomainMatch(proxyDomains.cbegin(), proxyDomains.cend()), "server", "fakeip"));
    if (!presetSuffixes.empty())
        dnsRules.push_back(pair("domain_suffix", array(presetSuffixes), "server", localOrFake));
    if (notGlobal && (!presetTags.isEmpty() || cnRule)) {
        QStringList tags = presetTags;
        if (cnRule)
            tags << QStringLiteral("geosite-cn");
        dnsRules.push_back(ruleSets(tags, "server", localOrFake));
    }
    if (notGlobal && !foreignTags.isEmpty())
        dnsRules.push_back(ruleSets(foreignTags, "server", fakeOrLocal));

    Json servers = Json::array();
    servers.push_back(
        Json {{"type", "https"}, {"tag", "local"}, {"server", json::toStd(config_.domesticDnsIps.value(0))}});
    servers.push_back(Json {{"type", "https"}, {"tag", "remote"},
        {"server", json::toStd(config_.foreignDnsIps.value(0))}, {"detour", "proxy"}});
    servers.push_back(Json {{"type", "fakeip"}, {"tag", "fakeip"}, {"inet4_range", "198.18.0.0/15"}});

    Json dns = json::object(5);
    dns["servers"] = std::move(servers);
    dns["rules"] = std::move(dnsRules);
    // In the global direction unlisted names go to the proxy and a fake address is enough. In the
    // others the real one is needed, as the geoip-cn rule decides by address.
    dns["final"] = notGlobal ? "local" : "fakeip";
    dns["strategy"] = "ipv4_only";
    Json route = json::object(5);
    route["rules"] = std::move(rules);
    route["rule_set"] = std::move(declarations);
    route["final"] = inbound ? "direct" : "proxy";
    route["auto_detect_interface"] = true;
    // Names the core itself must look up, such as a node given by name, go to the domestic server
    // and not to fakeip.
    route["default_domain_resolver"] = "local";
    Json out = json::object(5);
    out["dns"] = std::move(dns);
    out["route"] = std::move(route);
    return out;
}
