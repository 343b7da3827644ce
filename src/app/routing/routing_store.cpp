#include "routing/routing_store.h"

#include "core/service_slot.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/log.h"
#include "platform/preferences.h"
#include "routing/custom_list_parser.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

namespace {
const QString tag = QStringLiteral("[RoutingStore]");
} // namespace

RoutingStore::RoutingStore(Preferences* preferences, QObject* parent)
    : QObject(parent)
    , preferences_(preferences)
{
}

RoutingStore::~RoutingStore() = default;

RoutingStore& RoutingStore::instance()
{
    return ServiceSlot<RoutingStore>::get("RoutingStore");
}

Preferences& RoutingStore::prefs() const
{
    return preferences_ ? *preferences_ : Preferences::instance();
}

qint64 RoutingStore::now() const
{
    return Clock::msSinceEpoch() + clockOffsetMs_;
}

QString RoutingStore::newId()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char*>(words), sizeof(words));
    return QString::fromLatin1(bytes.toHex());
}

QCoro::Task<RoutingSettings> RoutingStore::load()
{
    if (!loaded_)
        loadNow();
    // A copy on purpose: QCoro's return_value moves from a non-const lvalue, which would empty the member.
    co_return RoutingSettings(settings_);
}

void RoutingStore::loadNow()
{
    Preferences& p = prefs();

    // A failed write below is logged by the preferences and kept in memory there, so it is written
    // with the next change; it does not stop the start-up.
    deviceId_ = p.getString(QString::fromLatin1(deviceIdKey)).value_or(QString());
    if (deviceId_.isEmpty()) {
        deviceId_ = newId();
        p.setString(QString::fromLatin1(deviceIdKey), deviceId_);
    }

    const QString key = QString::fromLatin1(settingsKey);
    if (const auto stored = p.value(key); !stored) {
        const auto legacy = p.getString(QString::fromLatin1(legacyModeKey));
        settings_ = RoutingSettings().copyWith(
            {.direction = legacy == u"global" ? RoutingDirection::global : RoutingDirection::outbound});
    } else {
        const QString text
            = stored->is_string() ? json::fromStd(stored->get_ref<const std::string&>()) : json::dump(*stored);
        if (auto decoded = RoutingSettings::tryDecode(text)) {
            settings_ = std::move(*decoded);
        } else {
            // Keep what cannot be read, so that the next save does not lose it for good.
            p.setString(QString::fromLatin1(unreadableKey), text);
            applog::line(tag,
                QStringLiteral("stored routing settings are unreadable; kept under %1, using defaults")
                    .arg(QString::fromLatin1(unreadableKey)));
            settings_ = RoutingSettings();
        }
    }
    if (settings_.direction() == RoutingDirection::inbound)
        settings_ = settings_.copyWith({.direction = RoutingDirection::outbound});
    loaded_ = true;

    const QList<CustomEntry>& entries = settings_.entries();
    if (std::any_of(entries.cbegin(), entries.cend(), [](const CustomEntry& e) { return e.id().isEmpty(); })) {
        QList<CustomEntry> withIds;
        withIds.reserve(entries.size());
        for (const CustomEntry& e : entries)
            withIds << (e.id().isEmpty() ? e.copyWith({.id = newId()}) : e);
        settings_ = settings_.copyWith({.entries = std::move(withIds)});
        p.setString(key, settings_.encode());
    }
}

QCoro::Task<> RoutingStore::commit(RoutingSettings settings, bool callHook)
{
    settings_ = std::move(settings);
    if (!prefs().setString(QString::fromLatin1(settingsKey), settings_.encode()))
        throw PlainException(QStringLiteral("routing settings could not be saved"));
    emit changes(settings_);
    if (callHook && syncHook_)
        syncHook_();
    co_return;
}

QCoro::Task<> RoutingStore::save(RoutingSettings settings)
{
    return commit(std::move(settings), true);
}

QCoro::Task<> RoutingStore::saveFromSync(RoutingSettings settings)
{
    return commit(std::move(settings), false);
}

QCoro::Task<> RoutingStore::setDirection(RoutingDirection direction)
{
    return save(settings_.copyWith({.direction = direction}));
}

QCoro::Task<> RoutingStore::setBlacklistInGlobal(bool value)
{
    return save(settings_.copyWith({.blacklistInGlobal = value}));
}

QCoro::Task<> RoutingStore::setPreset(QString presetId, bool value)
{
    QMap<QString, bool> presets = settings_.presets();
    presets.insert(presetId, value);
    return save(settings_.copyWith({.presets = std::move(presets)}));
}

QCoro::Task<> RoutingStore::setListEnabled(RuleAction action, bool value)
{
    const qint64 t = now();
    if (action == RuleAction::direct)
        return save(settings_.copyWith({.blacklistEnabled = value, .blacklistSwitchUpdatedAt = t}));
    return save(settings_.copyWith({.whitelistEnabled = value, .whitelistSwitchUpdatedAt = t}));
}

QCoro::Task<RoutingStore::AddResult> RoutingStore::addEntries(QList<CustomEntry> items)
{
    AddResult result;
    RoutingSettings next = withAdded(items, result);
    co_await save(std::move(next));
    co_return result;
}

RoutingSettings RoutingStore::withAdded(const QList<CustomEntry>& items, AddResult& result) const
{
    QList<CustomEntry> work = settings_.entries();
    const qint64 t = now();

    QHash<QString, qsizetype> firstByKey;
    firstByKey.reserve(work.size() + items.size());
    qsizetype live = 0;
    for (qsizetype i = 0; i < work.size(); ++i) {
        const QString key = work[i].key();
        if (!firstByKey.contains(key))
            firstByKey.insert(key, i);
        if (!work[i].deleted())
            ++live;
    }

    for (const CustomEntry& item : items) {
        if (item.action() == RuleAction::proxy && CustomListParser::isPrivateTarget(item)) {
            ++result.skipped;
            continue;
        }
        const QString key = item.key();
        const auto it = firstByKey.constFind(key);
        if (it == firstByKey.constEnd()) {
            // Only appending a new key is limited; moves and revivals later in the batch still happen.
            if (live >= maxLiveEntries) {
                ++result.refused;
                continue;
            }
            work << CustomEntry(item.value(), item.kind(), item.action(), item.enabled(), item.note(), t,
                item.id().isEmpty() ? newId() : item.id(), item.deleted(), deviceId_);
            firstByKey.insert(key, work.size() - 1);
            if (!item.deleted())
                ++live;
            ++result.added;
            continue;
        }
        const CustomEntry found = work[*it];
        if (!found.deleted() && found.action() == item.action())
            continue;
        work[*it] = CustomEntry(
            found.value(), found.kind(), item.action(), true, found.note(), t, found.id(), false, deviceId_);
        if (found.deleted()) {
            ++live;
            ++result.added;
        } else {
            ++result.moved;
        }
    }
    if (result.refused > 0)
        applog::line(tag,
            QStringLiteral("%1 new entries refused: the lists already hold %2")
                .arg(result.refused)
                .arg(maxLiveEntries));
    return settings_.copyWith({.entries = std::move(work)});
}

QList<CustomEntry> RoutingStore::tombstone(const std::function<bool(const CustomEntry&)>& predicate) const
{
    const qint64 t = now();
    QList<CustomEntry> out;
    out.reserve(settings_.entries().size());
    for (const CustomEntry& e : settings_.entries())
        out << (!e.deleted() && predicate(e) ? e.copyWith({.updatedAt = t, .deleted = true, .deviceId = deviceId_})
                                             : e);
    return out;
}

QCoro::Task<> RoutingStore::removeEntry(CustomEntry entry)
{
    const QString key = entry.key();
    return save(settings_.copyWith({.entries = tombstone([&](const CustomEntry& e) { return e.key() == key; })}));
}

QCoro::Task<> RoutingStore::removeEntries(QList<CustomEntry> entries)
{
    QSet<QString> keys;
    for (const CustomEntry& e : entries)
        keys.insert(e.key());
    return save(
        settings_.copyWith({.entries = tombstone([&](const CustomEntry& e) { return keys.contains(e.key()); })}));
}

QCoro::Task<> RoutingStore::clear(RuleAction action)
{
    return save(settings_.copyWith({.entries = tombstone([&](const CustomEntry& e) { return e.action() == action; })}));
}

QCoro::Task<> RoutingStore::toggleEntry(CustomEntry entry, bool enabled)
{
    const QString key = entry.key();
    const qint64 t = now();
    QList<CustomEntry> work;
    work.reserve(settings_.entries().size());
    for (const CustomEntry& e : settings_.entries())
        work << (e.key() == key ? e.copyWith({.enabled = enabled, .updatedAt = t, .deviceId = deviceId_}) : e);
    return save(settings_.copyWith({.entries = std::move(work)}));
}

QCoro::Task<RoutingStore::EditResult> RoutingStore::editEntry(CustomEntry old, CustomEntry edited)
{
    std::optional<RoutingSettings> next;
    const EditResult result = withEdited(old, edited, next);
    if (next) {
        co_await save(std::move(*next));
    }
    co_return result;
}

RoutingStore::EditResult RoutingStore::withEdited(
    const CustomEntry& old, const CustomEntry& edited, std::optional<RoutingSettings>& next) const
{
    QList<CustomEntry> work = settings_.entries();
    const QString oldKey = old.key();
    const QString newKey = edited.key();
    qsizetype foundAt = -1;
    qsizetype newAt = -1;
    for (qsizetype i = 0; i < work.size(); ++i) {
        const CustomEntry& e = work[i];
        if (foundAt < 0 && !e.deleted() && e.key() == oldKey)
            foundAt = i;
        if (newAt < 0 && e.key() == newKey)
            newAt = i;
    }
    if (foundAt < 0)
        return EditResult::notFound;
    const CustomEntry found = work[foundAt];
    if (newKey != oldKey && newAt >= 0 && !work[newAt].deleted())
        return EditResult::conflict;
    // The same rule as for adding: a private target never goes to the proxy list.
    if (found.action() == RuleAction::proxy
        && CustomListParser::isPrivateTarget(CustomEntry(edited.value(), edited.kind(), found.action())))
        return EditResult::privateTarget;

    const qint64 t = now();
    const CustomEntry replacement
        = found.copyWith({.value = edited.value(), .kind = edited.kind(), .updatedAt = t, .deviceId = deviceId_});
    if (newKey == oldKey) {
        work[foundAt] = replacement;
    } else {
        work[foundAt] = found.copyWith({.updatedAt = t, .deleted = true, .deviceId = deviceId_});
        if (newAt < 0) {
            work << replacement.copyWith({.id = newId()});
        } else {
            const CustomEntry& ghost = work[newAt];
            work[newAt] = CustomEntry(ghost.value(), ghost.kind(), replacement.action(), replacement.enabled(),
                ghost.note(), t, ghost.id(), false, deviceId_);
        }
    }
    next = settings_.copyWith({.entries = std::move(work)});
    return EditResult::edited;
}

QString RoutingStore::exportText(RuleAction action) const
{
    QString out = QStringLiteral("# 曜禾云加速 例外规则 - ")
        + (action == RuleAction::direct ? QStringLiteral("不走代理(黑名单)") : QStringLiteral("强制走代理(白名单)"))
        + u'\n';
    for (const CustomEntry& e : settings_.entries()) {
        if (e.deleted() || e.action() != action)
            continue;
        if (!e.enabled())
            out += QStringLiteral("# ");
        out += e.text();
        if (!e.note().isEmpty())
            out += QStringLiteral("  # ") + e.note();
        out += u'\n';
    }
    return out;
}
