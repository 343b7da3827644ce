#pragma once

#include "core/json.h"
#include "routing/routing_build_config.h"
#include "routing/routing_settings.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// Turns the routing settings into the DNS and routing sections of both cores' documents. Built anew at
// every connect from the store's settings and the node's configured server address; the output is a
// pure function of its inputs, the preset table and the build config, in a fixed order.
class RuleCompiler final {
public:
    RuleCompiler(RoutingSettings settings, QString nodeHost, RoutingBuildConfig config = RoutingBuildConfig::current());

    const RoutingSettings& settings() const { return settings_; }
    const QString& nodeHost() const { return nodeHost_; }

    // {"dns": …, "routing": …} for the Xray document.
    Json xray() const;
    // {"dns": …, "route": …} for the sing-box document. Only rule sets whose tags are available are
    // referenced; `rulesDir` uses "/" separators.
    Json singbox(const QSet<QString>& availableRuleSets, const QString& rulesDir) const;
    Json singbox(const QStringList& availableRuleSets, const QString& rulesDir) const
    {
        return singbox(QSet<QString>(availableRuleSets.cbegin(), availableRuleSets.cend()), rulesDir);
    }

    // Domain entries: full before suffix before keyword, longer suffixes (more dots) first, then by value.
    static QList<CustomEntry> sortDomains(const QList<CustomEntry>& entries);
    // Network entries, longest prefix first. Throws FormatError for a value without a decimal prefix.
    static QList<CustomEntry> sortIps(const QList<CustomEntry>& entries);

private:
    // The entries of one compile, pointing into settings_, in storage order or sorted.
    using Entries = std::vector<const CustomEntry*>;

    Entries effective() const;
    bool nodeIsIp() const;
    bool nodeIsDomain() const;
    QStringList nodePatterns() const;
    static Entries sortDomains(const Entries& entries);
    static Entries sortIps(const Entries& entries);
    static std::string xrayDomain(const CustomEntry& entry);
    Json xrayDns(const Entries& sortedDomains, const std::vector<std::string>& domainTexts,
        const std::vector<std::string>& presetDomains) const;
    QStringList presetGeosites() const;
    QStringList presetDomainSuffixes() const;
    QStringList presetXrayDomains() const;
    QStringList presetRuleSets() const;
    static Json sbDomainMatch(Entries::const_iterator begin, Entries::const_iterator end);

    RoutingSettings settings_;
    QString nodeHost_;
    RoutingBuildConfig config_;
};
