#include "routing/rule_compiler.h"

#include "core/errors.h"
#include "core/log.h"
#include "l10n/tr.h"
#include "routing/custom_list_parser.h"
#include "routing/ip_address.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

Json strings(const QStringList& list) { return json::fromStringList(list); }

Json rule(std::initializer_list<std::pair<const char*, Json>> members)
{
    Json o = Json::object();
    for (const auto& [key, value] : members)
        o[key] = value;
    return o;
}

const char* outboundTag(bool direct) { return direct ? "direct" : "proxy"; }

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
    : settings_(std::move(settings)), nodeHost_(std::move(nodeHost)), config_(std::move(config))
{
}

// ---- shared by both cores ----

QList<CustomEntry> RuleCompiler::effective() const
{
    const bool global = settings_.direction() == RoutingDirection::global;
    if (global && !settings_.blacklistInGlobal())
        return {};
    QList<CustomEntry> out;
    for (const CustomEntry& e : settings_.activeEntries()) {
        if (global && e.action() != RuleAction::direct)
            continue;
        // Stored and synced values are not trusted: only what the parser itself would produce reaches
        // a core, so no outside text can name a rule file or stop the core from starting.
        if (!CustomListParser::isCanonical(e)) {
            applog::line(u"[RuleCompiler]", QStringLiteral("skipping an entry that is no valid %1: %2")
                                                .arg(routing::memberName(e.kind()), json::dump(Json(json::toStd(e.value())))));
            continue;
        }
        out << e;
    }
    return out;
}

bool RuleCompiler::nodeIsIp() const { return routing::parseIp(nodeHost_).has_value(); }

bool RuleCompiler::nodeIsDomain() const { return !nodeHost_.isEmpty() && !nodeIsIp(); }

QStringList RuleCompiler::nodePatterns() const
{
    QStringList n;
    if (nodeIsDomain())
        n << QStringLiteral("full:") + nodeHost_;
    n << QStringLiteral("domain:") + config_.serviceDomain;
    return n;
}

QList<CustomEntry> RuleCompiler::sortDomains(const QList<CustomEntry>& entries)
{
    struct Key {
        int rank;
        int dots;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(std::size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const CustomEntry& e = entries[i];
        if (e.kind() == EntryKind::ipCidr)
            continue;
        keys.push_back({kindRank(e.kind()), e.kind() == EntryKind::domainSuffix ? int(e.value().count(u'.')) : 0, i});
    }
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.dots != b.dots)
            return a.dots > b.dots;
        const int c = QString::compare(entries[a.index].value(), entries[b.index].value(), Qt::CaseSensitive);
        if (c != 0)
            return c < 0;
        return a.index < b.index;
    });
    QList<CustomEntry> out;
    out.reserve(qsizetype(keys.size()));
    for (const Key& k : keys)
        out << entries[k.index];
    return out;
}

QList<CustomEntry> RuleCompiler::sortIps(const QList<CustomEntry>& entries)
{
    std::vector<std::pair<int, qsizetype>> keys;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].kind() == EntryKind::ipCidr)
            keys.emplace_back(prefixLength(entries[i].value()), i);
    // Stable, so networks of equal length keep their stored order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<CustomEntry> out;
    out.reserve(qsizetype(keys.size()));
    for (const auto& k : keys)
        out << entries[k.second];
    return out;
}

QList<RuleCompiler::Group> RuleCompiler::groups(const QList<CustomEntry>& sorted, const Matcher& matcher)
{
    QList<Group> out;
    for (const CustomEntry& e : sorted) {
        if (out.isEmpty() || out.back().action != e.action())
            out.append(Group {e.action(), {}});
        out.back().values << matcher(e);
    }
    return out;
}

QString RuleCompiler::xrayDomain(const CustomEntry& entry)
{
    switch (entry.kind()) {
    case EntryKind::domainFull:
        return QStringLiteral("full:") + entry.value();
    case EntryKind::domainKeyword:
        return QStringLiteral("keyword:") + entry.value();
    case EntryKind::domainSuffix:
        return QStringLiteral("domain:") + entry.value();
    case EntryKind::ipCidr:
        break;
    }
    return entry.value();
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
    QStringList out;
    for (const RoutingPreset& p : RoutingPreset::all())
        if (settings_.presetOn(p) && !p.ruleSetTag.isEmpty())
            out << p.ruleSetTag;
    return out;
}

// ---- Xray ----

Json RuleCompiler::xray() const
{
    const QList<CustomEntry> entries = effective();
    const RoutingDirection mode = settings_.direction();
    const bool inbound = mode == RoutingDirection::inbound;
    const bool notGlobal = mode != RoutingDirection::global;

    Json rules = Json::array();
    rules.push_back(rule({{"type", "field"}, {"domain", strings(nodePatterns())}, {"outboundTag", "direct"}}));

    QStringList directIps;
    if (nodeIsIp())
        directIps << nodeHost_;
    if (!config_.panelOriginIp.isEmpty())
        directIps << config_.panelOriginIp + QStringLiteral("/32");
    rules.push_back(rule({{"type", "field"}, {"ip", strings(directIps)}, {"outboundTag", "direct"}}));
    rules.push_back(rule({{"type", "field"},
                          {"port", "53"},
                          {"inboundTag", Json::array({"socks", "http"})},
                          {"outboundTag", "dns-out"}}));
    rules.push_back(rule({{"type", "field"}, {"ip", strings(config_.domesticDnsIps)}, {"outboundTag", "direct"}}));
    rules.push_back(rule({{"type", "field"}, {"ip", strings(config_.foreignDnsIps)}, {"outboundTag", "proxy"}}));

    for (const Group& g : groups(sortDomains(entries), xrayDomain))
        rules.push_back(rule({{"type", "field"},
                              {"domain", strings(g.values)},
                              {"outboundTag", outboundTag(g.action == RuleAction::direct)}}));
    for (const Group& g : groups(sortIps(entries), [](const CustomEntry& e) { return e.value(); }))
        rules.push_back(rule({{"type", "field"},
                              {"ip", strings(g.values)},
                              {"outboundTag", outboundTag(g.action == RuleAction::direct)}}));

    rules.push_back(rule({{"type", "field"}, {"ip", Json::array({"ext:geoip-cn-private.dat:private"})}, {"outboundTag", "direct"}}));
    rules.push_back(rule({{"type", "field"}, {"domain", Json::array({"geosite:private"})}, {"outboundTag", "direct"}}));

    const QStringList presetDomains = presetXrayDomains();
    if (!presetDomains.isEmpty())
        rules.push_back(rule({{"type", "field"}, {"domain", strings(presetDomains)}, {"outboundTag", outboundTag(!inbound)}}));
    if (notGlobal) {
        const QStringList geosites = presetGeosites();
        if (!geosites.isEmpty())
            rules.push_back(rule({{"type", "field"}, {"domain", strings(geosites)}, {"outboundTag", outboundTag(!inbound)}}));
        rules.push_back(rule({{"type", "field"}, {"domain", Json::array({"geosite:cn"})}, {"outboundTag", outboundTag(!inbound)}}));
        rules.push_back(rule({{"type", "field"},
                              {"domain", Json::array({"geosite:gfw", "geosite:geolocation-!cn"})},
                              {"outboundTag", outboundTag(inbound)}}));
        rules.push_back(rule({{"type", "field"}, {"ip", Json::array({"ext:geoip-cn-private.dat:cn"})}, {"outboundTag", outboundTag(!inbound)}}));
    }
    rules.push_back(rule({{"type", "field"}, {"network", "tcp,udp"}, {"outboundTag", outboundTag(inbound)}}));

    Json kept = Json::array();
    for (Json& r : rules) {
        const Json* domain = json::member(r, "domain");
        const Json* ip = json::member(r, "ip");
        if ((domain && domain->empty()) || (ip && ip->empty()))
            continue;
        kept.push_back(std::move(r));
    }

    Json out = Json::object();
    out["dns"] = xrayDns(entries);
    out["routing"] = rule({{"domainStrategy", "IPIfNonMatch"}, {"rules", std::move(kept)}});
    return out;
}

Json RuleCompiler::xrayDns(const QList<CustomEntry>& entries) const
{
    QStringList dp;
    QStringList pp;
    for (const CustomEntry& e : sortDomains(entries))
        (e.action() == RuleAction::direct ? dp : pp) << xrayDomain(e);

    const RoutingDirection mode = settings_.direction();
    const bool global = mode == RoutingDirection::global;
    const QString d1 = config_.domesticDnsIps.value(0);
    const QString f1 = config_.foreignDnsIps.value(0);
    const QString f3 = config_.foreignDnsIps.value(2);
    const QStringList n = nodePatterns();
    const QStringList presetDomains = presetXrayDomains();
    const QStringList foreignSites = {QStringLiteral("geosite:gfw"), QStringLiteral("geosite:geolocation-!cn")};

    Json servers = Json::array();
    if (mode == RoutingDirection::inbound) {
        servers.push_back(rule({{"address", "localhost"}, {"domains", strings(n + dp + foreignSites)}, {"skipFallback", true}}));
        servers.push_back(rule({{"address", json::toStd(QStringLiteral("https://") + d1 + QStringLiteral("/dns-query"))},
                                {"domains", strings(pp + presetDomains + QStringList {QStringLiteral("geosite:cn")})},
                                {"skipFallback", false}}));
        servers.push_back("localhost");
    } else {
        const QString localDoh = QStringLiteral("https+local://") + d1 + QStringLiteral("/dns-query");
        QStringList first = n + dp + presetDomains;
        if (!global)
            first << QStringLiteral("geosite:cn") << presetGeosites();
        servers.push_back(rule({{"address", json::toStd(localDoh)}, {"domains", strings(first)}, {"skipFallback", true}}));
        if (!global) {
            const Json cnIps = Json::array({"ext:geoip-cn-private.dat:cn"});
            servers.push_back(rule({{"address", json::toStd(localDoh)}, {"expectedIPs", cnIps}, {"expectIPs", cnIps}}));
        }
        servers.push_back(rule({{"address", json::toStd(QStringLiteral("https://") + f1 + QStringLiteral("/dns-query"))},
                                {"domains", strings(pp + foreignSites)}}));
        servers.push_back(rule({{"address", json::toStd(QStringLiteral("https://") + f3 + QStringLiteral("/dns-query"))}}));
        servers.push_back(rule({{"address", json::toStd(d1)},
                                {"port", 53},
                                {"domains", strings(n + dp + presetDomains + QStringList {QStringLiteral("geosite:cn")})},
                                {"skipFallback", true}}));
    }
    for (Json& s : servers)
        if (s.is_object())
            if (auto it = s.find("domains"); it != s.end() && it->empty())
                s.erase(it);

    return rule({{"servers", std::move(servers)}, {"queryStrategy", "UseIPv4"}, {"tag", "dns-internal"}});
}

// ---- sing-box ----

Json RuleCompiler::sbDomainMatch(const QList<CustomEntry>& entries)
{
    Json o = Json::object();
    for (const CustomEntry& e : entries) {
        const char* key = e.kind() == EntryKind::domainFull ? "domain"
            : e.kind() == EntryKind::domainKeyword         ? "domain_keyword"
                                                           : "domain_suffix";
        o[key].push_back(json::toStd(e.value()));
    }
    return o;
}

Json RuleCompiler::singbox(const QSet<QString>& availableRuleSets, const QString& rulesDir) const
{
    const QList<CustomEntry> entries = effective();
    const RoutingDirection mode = settings_.direction();
    const bool inbound = mode == RoutingDirection::inbound;
    const bool notGlobal = mode != RoutingDirection::global;

    QStringList used;
    const auto use = [&](const QString& tag) {
        if (!availableRuleSets.contains(tag))
            return false;
        if (!used.contains(tag))
            used << tag;
        return true;
    };
    const auto withOutbound = [](Json match, const char* outbound) {
        match["outbound"] = outbound;
        return match;
    };

    Json nodeMatch = Json::object();
    if (nodeIsDomain())
        nodeMatch["domain"] = Json::array({json::toStd(nodeHost_)});
    nodeMatch["domain_suffix"] = Json::array({json::toStd(config_.serviceDomain)});

    Json rules = Json::array();
    rules.push_back(rule({{"action", "sniff"}}));
    rules.push_back(rule({{"protocol", "dns"}, {"action", "hijack-dns"}}));
    rules.push_back(rule({{"ip_version", 6}, {"action", "reject"}}));
    rules.push_back(withOutbound(nodeMatch, "direct"));

    QStringList directIps;
    if (nodeIsIp())
        directIps << nodeHost_;
    if (!config_.panelOriginIp.isEmpty())
        directIps << config_.panelOriginIp + QStringLiteral("/32");
    for (const QString& ip : config_.domesticDnsIps)
        directIps << ip + QStringLiteral("/32");
    rules.push_back(rule({{"ip_cidr", strings(directIps)}, {"outbound", "direct"}}));
    QStringList foreignIps;
    for (const QString& ip : config_.foreignDnsIps)
        foreignIps << ip + QStringLiteral("/32");
    rules.push_back(rule({{"ip_cidr", strings(foreignIps)}, {"outbound", "proxy"}}));

    // Runs of equal action in sorted order, as in the Xray groups.
    const QList<CustomEntry> domains = sortDomains(entries);
    for (qsizetype i = 0; i < domains.size();) {
        qsizetype j = i;
        while (j < domains.size() && domains[j].action() == domains[i].action())
            ++j;
        rules.push_back(withOutbound(sbDomainMatch(domains.mid(i, j - i)), outboundTag(domains[i].action() == RuleAction::direct)));
        i = j;
    }
    for (const Group& g : groups(sortIps(entries), [](const CustomEntry& e) { return e.value(); }))
        rules.push_back(rule({{"ip_cidr", strings(g.values)}, {"outbound", outboundTag(g.action == RuleAction::direct)}}));

    rules.push_back(rule({{"ip_is_private", true}, {"outbound", "direct"}}));
    if (use(QStringLiteral("geosite-private")))
        rules.push_back(rule({{"rule_set", Json::array({"geosite-private"})}, {"outbound", "direct"}}));

    const QStringList presetSuffixes = presetDomainSuffixes();
    if (!presetSuffixes.isEmpty())
        rules.push_back(rule({{"domain_suffix", strings(presetSuffixes)}, {"outbound", outboundTag(!inbound)}}));

    QStringList presetTags;
    bool cnRule = false;
    QStringList foreignTags;
    if (notGlobal) {
        for (const QString& tag : presetRuleSets())
            if (use(tag))
                presetTags << tag;
        if (!presetTags.isEmpty())
            rules.push_back(rule({{"rule_set", strings(presetTags)}, {"outbound", outboundTag(!inbound)}}));
        cnRule = use(QStringLiteral("geosite-cn"));
        if (cnRule)
            rules.push_back(rule({{"rule_set", Json::array({"geosite-cn"})}, {"outbound", outboundTag(!inbound)}}));
        for (const QString& tag : {QStringLiteral("geosite-gfw"), QStringLiteral("geosite-geolocation-!cn")})
            if (use(tag))
                foreignTags << tag;
        if (!foreignTags.isEmpty())
            rules.push_back(rule({{"rule_set", strings(foreignTags)}, {"outbound", outboundTag(inbound)}}));
        if (use(QStringLiteral("geoip-cn")))
            rules.push_back(rule({{"rule_set", Json::array({"geoip-cn"})}, {"outbound", outboundTag(!inbound)}}));
    }

    Json declarations = Json::array();
    for (const QString& tag : used)
        declarations.push_back(rule({{"type", "local"},
                                     {"tag", json::toStd(tag)},
                                     {"format", "binary"},
                                     {"path", json::toStd(rulesDir + u'/' + tag + QStringLiteral(".srs"))}}));

    // DNS
    const auto withServer = [](Json match, const char* server) {
        match["server"] = server;
        return match;
    };
    const char* localOrFake = inbound ? "fakeip" : "local";
    const char* fakeOrLocal = inbound ? "local" : "fakeip";
    Json dnsRules = Json::array();
    dnsRules.push_back(withServer(nodeMatch, "local"));
    QList<CustomEntry> directDomains;
    QList<CustomEntry> proxyDomains;
    for (const CustomEntry& e : entries)
        if (e.kind() != EntryKind::ipCidr)
            (e.action() == RuleAction::direct ? directDomains : proxyDomains) << e;
    if (!directDomains.isEmpty())
        dnsRules.push_back(withServer(sbDomainMatch(directDomains), "local"));
    if (!proxyDomains.isEmpty())
        dnsRules.push_back(withServer(sbDomainMatch(proxyDomains), "fakeip"));
    if (!presetSuffixes.isEmpty())
        dnsRules.push_back(rule({{"domain_suffix", strings(presetSuffixes)}, {"server", localOrFake}}));
    if (notGlobal && (!presetTags.isEmpty() || cnRule)) {
        QStringList tags = presetTags;
        if (cnRule)
            tags << QStringLiteral("geosite-cn");
        dnsRules.push_back(rule({{"rule_set", strings(tags)}, {"server", localOrFake}}));
    }
    if (notGlobal && !foreignTags.isEmpty())
        dnsRules.push_back(rule({{"rule_set", strings(foreignTags)}, {"server", fakeOrLocal}}));

    Json servers = Json::array();
    servers.push_back(rule({{"type", "https"}, {"tag", "local"}, {"server", json::toStd(config_.domesticDnsIps.value(0))}}));
    servers.push_back(rule({{"type", "https"},
                            {"tag", "remote"},
                            {"server", json::toStd(config_.foreignDnsIps.value(0))},
                            {"detour", "proxy"}}));
    servers.push_back(rule({{"type", "fakeip"}, {"tag", "fakeip"}, {"inet4_range", "198.18.0.0/15"}}));

    Json out = Json::object();
    out["dns"] = rule({{"servers", std::move(servers)},
                       {"rules", std::move(dnsRules)},
                       {"final", notGlobal ? "local" : "fakeip"},
                       {"strategy", "ipv4_only"}});
    out["route"] = rule({{"rules", std::move(rules)},
                         {"rule_set", std::move(declarations)},
                         {"final", inbound ? "direct" : "proxy"},
                         {"auto_detect_interface", true},
                         {"default_domain_resolver", "local"}});
    return out;
}
