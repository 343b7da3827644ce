#pragma once

#include "core/json.h"
#include "routing/custom_entry.h"
#include "routing/routing_enums.h"
#include "routing/routing_preset.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <optional>

// The user's whole routing state as one immutable value. Every change is a copyWith; copies share
// their lists (implicitly shared), and nobody modifies a list once it is part of a value.
class RoutingSettings final {
public:
    // The default value: outbound, no entries, no preset values, all three switches on, times 0.
    RoutingSettings() = default;

    RoutingDirection direction() const { return direction_; }
    // Both custom lists in storage order, deletion markers included.
    const QList<CustomEntry>& entries() const { return entries_; }
    // Preset id → switch; an id that is missing takes the preset's defaultOn.
    const QMap<QString, bool>& presets() const { return presets_; }
    bool blacklistInGlobal() const { return blacklistInGlobal_; }
    bool blacklistEnabled() const { return blacklistEnabled_; }
    bool whitelistEnabled() const { return whitelistEnabled_; }
    qint64 blacklistSwitchUpdatedAt() const { return blacklistSwitchUpdatedAt_; }
    qint64 whitelistSwitchUpdatedAt() const { return whitelistSwitchUpdatedAt_; }

    struct Changes {
        std::optional<RoutingDirection> direction;
        std::optional<QList<CustomEntry>> entries;
        std::optional<QMap<QString, bool>> presets;
        std::optional<bool> blacklistInGlobal;
        std::optional<bool> blacklistEnabled;
        std::optional<bool> whitelistEnabled;
        std::optional<qint64> blacklistSwitchUpdatedAt;
        std::optional<qint64> whitelistSwitchUpdatedAt;
    };
    RoutingSettings copyWith(const Changes& changes) const;

    // Entries that are not deletion markers (what the screens list and the entry cap counts).
    QList<CustomEntry> liveEntries() const;
    // Enabled, not deleted, and in a list that is switched on: the compiler's input.
    QList<CustomEntry> activeEntries() const;
    // Whether activeEntries() keeps that entry.
    bool isActive(const CustomEntry& entry) const
    {
        return entry.enabled() && !entry.deleted()
            && (entry.action() == RuleAction::direct ? blacklistEnabled_ : whitelistEnabled_);
    }
    bool presetOn(const RoutingPreset& preset) const;

    // The stored form; keys in a fixed order and presets sorted by id, so equal values give equal text.
    Json toJson() const;
    QString encode() const;

    // Never fails: absent, empty or unreadable text gives the default value.
    static RoutingSettings decode(const QString& text);
    // None when the text is present but unreadable (so the caller can keep it); empty text gives the
    // default value.
    static std::optional<RoutingSettings> tryDecode(const QString& text);

    bool operator==(const RoutingSettings&) const = default;

private:
    RoutingDirection direction_ = RoutingDirection::outbound;
    QList<CustomEntry> entries_;
    QMap<QString, bool> presets_;
    bool blacklistInGlobal_ = true;
    bool blacklistEnabled_ = true;
    bool whitelistEnabled_ = true;
    qint64 blacklistSwitchUpdatedAt_ = 0;
    qint64 whitelistSwitchUpdatedAt_ = 0;
};

Q_DECLARE_METATYPE(RoutingSettings)
