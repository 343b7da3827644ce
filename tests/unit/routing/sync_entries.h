#pragma once

#include "routing/custom_entry.h"

#include <QList>
#include <QString>
#include <QStringList>

// Entries written as short texts for the sync tables: "a.com t5 dB i1 del off proxy n:note"
// (value, updatedAt, device id, id, deleted, disabled, proxy list, note; all but the value optional),
// and back, in that order.
namespace synctest {

inline CustomEntry entry(const QString& form)
{
    const QStringList parts = form.split(u' ', Qt::SkipEmptyParts);
    QString value = parts.value(0), deviceId, id, note;
    qint64 t = 0;
    bool deleted = false, enabled = true;
    RuleAction action = RuleAction::direct;
    EntryKind kind = EntryKind::domainSuffix;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& p = parts[i];
        if (p == u"del")
            deleted = true;
        else if (p == u"off")
            enabled = false;
        else if (p == u"proxy")
            action = RuleAction::proxy;
        else if (p == u"full")
            kind = EntryKind::domainFull;
        else if (p.startsWith(u"n:"))
            note = p.mid(2);
        else if (p.startsWith(u't'))
            t = p.mid(1).toLongLong();
        else if (p.startsWith(u'd'))
            deviceId = p.mid(1);
        else if (p.startsWith(u'i'))
            id = p.mid(1);
    }
    return CustomEntry(value, kind, action, enabled, note, t, id, deleted, deviceId);
}

inline QList<CustomEntry> entries(const QStringList& forms)
{
    QList<CustomEntry> out;
    for (const QString& s : forms)
        out << entry(s);
    return out;
}

inline QString describe(const CustomEntry& e)
{
    QString s = e.value() + QStringLiteral(" t") + QString::number(e.updatedAt());
    if (!e.deviceId().isEmpty())
        s += QStringLiteral(" d") + e.deviceId();
    if (!e.id().isEmpty())
        s += QStringLiteral(" i") + e.id();
    if (e.deleted())
        s += QStringLiteral(" del");
    if (!e.enabled())
        s += QStringLiteral(" off");
    if (e.action() == RuleAction::proxy)
        s += QStringLiteral(" proxy");
    if (e.kind() == EntryKind::domainFull)
        s += QStringLiteral(" full");
    if (!e.note().isEmpty())
        s += QStringLiteral(" n:") + e.note();
    return s;
}

inline QStringList describe(const QList<CustomEntry>& list)
{
    QStringList out;
    for (const CustomEntry& e : list)
        out << describe(e);
    return out;
}

} // namespace synctest
