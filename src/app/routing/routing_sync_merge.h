#pragma once

#include "core/json.h"
#include "routing/custom_entry.h"
#include "routing/list_switch_state.h"

#include <QList>
#include <QString>

#include <optional>

// How the lists of several devices of one account come together: the last writer wins, then the
// device id and the entry id decide, so every device reaches the same result in any order.
class RoutingSyncMerge final {
public:
    RoutingSyncMerge() = delete;

    // Negative when version a is older than b, 0 when all three are equal, positive when a is newer.
    static int compare(qint64 updatedAtA, const QString& deviceIdA, const QString& idA, qint64 updatedAtB,
        const QString& deviceIdB, const QString& idB);

    // Base entries first, then incoming ones. Entries that share a non-empty id or a key become one:
    // the newest version (on a full tie the one merged in later), with the first non-empty id when
    // its own is empty, at the position where the first of them stood.
    static QList<CustomEntry> mergeRecords(const QList<CustomEntry>& base, const QList<CustomEntry>& incoming);

    // The server's state when it is newer than the local one, else the local one.
    static ListSwitchState mergeSwitch(const ListSwitchState& local, const ListSwitchState& server);

    // The wire object: "id", "value", "kind", "list", "enabled", "note" (only when not empty),
    // "updatedAt", "deleted", "deviceId".
    static Json recordToWire(const CustomEntry& entry);
    // None when the value is no object, "list" is not "black" or "white", "value" is no text, "kind"
    // names no entry kind, or an optional member has the wrong type.
    static std::optional<CustomEntry> recordFromWire(const Json& value);
};
