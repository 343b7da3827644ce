#pragma once

#include "core/json.h"
#include "routing/routing_enums.h"

#include <QString>

#include <optional>

// One entry of a custom list. Removed entries stay as deletion markers (deleted) so that the
// removal reaches the other devices through sync.
class CustomEntry final {
public:
    CustomEntry() = default;
    CustomEntry(QString value, EntryKind kind, RuleAction action, bool enabled = true, QString note = {},
        qint64 updatedAt = 0, QString id = {}, bool deleted = false, QString deviceId = {});

    const QString& value() const { return value_; }
    EntryKind kind() const { return kind_; }
    RuleAction action() const { return action_; }
    bool enabled() const { return enabled_; }
    const QString& note() const { return note_; }
    qint64 updatedAt() const { return updatedAt_; }
    const QString& id() const { return id_; }
    bool deleted() const { return deleted_; }
    const QString& deviceId() const { return deviceId_; }

    // The identity that the parser, the store, the sync merge and the screens compare:
    // the kind's member name, ":" and the value.
    QString key() const;
    // The entry as typed and exported: "full:v", "keyword:v", or the bare value.
    QString text() const;

    // The fields to replace; there is deliberately no note (it is always copied).
    struct Changes {
        std::optional<QString> value;
        std::optional<EntryKind> kind;
        std::optional<RuleAction> action;
        std::optional<bool> enabled;
        std::optional<qint64> updatedAt;
        std::optional<QString> id;
        std::optional<bool> deleted;
        std::optional<QString> deviceId;
    };
    CustomEntry copyWith(const Changes& changes) const;

    // None when a field has the wrong type or an unknown kind or action.
    static std::optional<CustomEntry> fromJson(const Json& object);
    static std::optional<CustomEntry> fromJson(const nlohmann::json& object);
    Json toJson() const;

    bool operator==(const CustomEntry&) const = default;

private:
    template <typename J>
    static std::optional<CustomEntry> read(const J& object);

    QString value_;
    EntryKind kind_ = EntryKind::domainSuffix;
    RuleAction action_ = RuleAction::direct;
    bool enabled_ = true;
    QString note_;
    qint64 updatedAt_ = 0;
    QString id_;
    bool deleted_ = false;
    QString deviceId_;
};
