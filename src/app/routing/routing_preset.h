#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A built-in site category with its own switch. The six presets are constants, listed by all() in
// the order the settings screen shows them and the compiler emits them.
struct RoutingPreset {
    QString id; // key in RoutingSettings::presets()
    QString label; // Chinese source text, shown through l10n::tr
    QString xrayGeosite; // Xray geosite pattern; empty for none
    QString ruleSetTag; // sing-box rule-set tag; empty for none
    bool defaultOn = false; // the switch when the settings hold no value for the id
    QStringList domainSuffixes;

    static const QList<RoutingPreset>& all();
    // The preset with that id; null when there is none.
    static const RoutingPreset* find(const QString& id);
};
