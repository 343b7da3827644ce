#pragma once

#include "core/json.h"
#include "routing/routing_build_config.h"
#include "routing/routing_settings.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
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
    struct Group {
        RuleAction action;
        QStringList values;
    };
    using Matcher = std::function<QString(const CustomEntry&)>;

    QList<CustomEntry> effective() const;
    bool nodeIsIp() const;
    bool nodeIsDomain() const;
    QStringList nodePatterns() const;
    static QList<Group> groups(const QList<CustomEntry>& sorted, const Matcher& matcher);
    static QString xrayDomain(const CustomEntry& entry);
    Json xrayDns(const QList<CustomEntry>& sortedDomains, const std::vector<std::string>& presetDomains) const;
    QStringList presetGeosites() const;
    QStringList presetDomainSuffixes() const;
    QStringList presetXrayDomains() const;
    QStringList presetRuleSets() const;
    static Json sbDomainMatch(const QList<CustomEntry>& entries);

    RoutingSettings settings_;
    QString nodeHost_;
    RoutingBuildConfig config_;
};
