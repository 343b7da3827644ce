/*
 * Keeps the working state of one rule list's editor and carries out its changes. Reads go through
 * items(), which asks the store afresh; filtered() narrows that by the search and the two kind
 * lists split the result. Changes are coroutines that wait for the store, check that the
 * controller still exists, then call markChanged(), which redraws the page and asks for a
 * reconnect. Changes from elsewhere arrive through the store's signal, handled by
 * onStoreChanged().
 */
#include "ui/screens/routing/custom_rules_controller.h"

#include "l10n/locale_controller.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/errors.h"
#include "engine/v2ray_service.h"
#include "l10n/tr.h"

#include <QPointer>

using routingscreens::logTag;

CustomRulesController::CustomRulesController(RuleAction action, RoutingScreenServices services, QObject* parent)
    : QObject(parent)
    , action_(action)
    , services_(services.resolved())
{
    // Uses the resolved member, not the argument: the store watched here has to be the one items()
    // reads.
    connect(services_.store, &RoutingStore::changes, this, &CustomRulesController::onStoreChanged);
}

CustomRulesController::~CustomRulesController()
{
    // The call is given the engine, its connected state and the notifier, not this controller, so
    // nothing in it has to come back here for the outcome.
    if (edited_)
        async::fireAndForget(routingscreens::reconnect(services_.engine, services_.engine->connected(), notify_),
            QString::fromUtf16(logTag));
}

QList<CustomEntry> CustomRulesController::items() const
{
    QList<CustomEntry> out;
    for (const CustomEntry& e : services_.store->settings().liveEntries())
        if (e.action() == action_)
            out << e;
    return out;
}

QList<CustomEntry> CustomRulesController::filtered() const
{
    const QList<CustomEntry> all = items();
    if (query_.isEmpty())
        return all;
    // The query is normalised and lowered once, then compared with lowered text and notes. A query
    // that normalises to nothing lets each entry through, since any string contains the empty one.
    const QString q = CustomListParser::normalizeInput(query_).toLower();
    QList<CustomEntry> out;
    for (const CustomEntry& e : all)
        if (e.text().toLower().contains(q) || e.note().toLower().contains(q))
            out << e;
    return out;
}

QList<CustomEntry> CustomRulesController::domainEntries() const
{
    QList<CustomEntry> out;
    // Starts from the filtered list, so this and addressEntries() split what the search shows into
    // two parts without overlap.
    for (const CustomEntry& e : filtered())
        if (e.kind() != EntryKind::ipCidr)
            out << e;
    return out;
}

QList<CustomEntry> CustomRulesController::addressEntries() const
{
    QList<CustomEntry> out;
    for (const CustomEntry& e : filtered())
        if (e.kind() == EntryKind::ipCidr)
            out << e;
    return out;
}

void CustomRulesController::setQuery(const QString& query)
{
    // Stops a repeated value from redrawing the page. A null and an empty QString compare equal,
    // so clearing a query that is already empty emits nothing.
    if (query == query_)
        return;
    query_ = query;
    emit changed();
}

void CustomRulesController::enterMultiSelect(const QString& key)
{
    multiSelect_ = true;
    // An earlier selection never carries over. Mode and selection are both set before the signal,
    // because the page reads both while it redraws.
    selected_.clear();
    if (!key.isEmpty())
        selected_.insert(key);
    emit changed();
}

void CustomRulesController::exitMultiSelect()
{
    multiSelect_ = false;
    selected_.clear();
    emit changed();
}

void CustomRulesController::toggleSelected(const QString& key)
{
    // QSet::remove tells whether the key was there, so one call both tests and takes it out; only
    // a missing key is inserted.
    if (!selected_.remove(key))
        selected_.insert(key);
    emit changed();
}

void CustomRulesController::selectAll()
{
    const QList<CustomEntry> shown = filtered();
    bool all = true;
    // Decided in full before the selection is touched. With 3 entries shown and 2 selected, the
    // call selects all 3, and the next one clears those 3. Selected entries that the search hides
    // keep their state, and with nothing shown the selection is left alone.
    for (const CustomEntry& e : shown)
        all = all && selected_.contains(e.key());
    for (const CustomEntry& e : shown) {
        if (all)
            selected_.remove(e.key());
        else
            selected_.insert(e.key());
    }
    emit changed();
}

QList<CustomEntry> CustomRulesController::selectedEntries() const
{
    QList<CustomEntry> out;
    // Walks items(), not filtered(): entries picked before a search narrowed the page still count,
    // as they do in the number in title().
    for (const CustomEntry& e : items())
        if (selected_.contains(e.key()))
            out << e;
    return out;
}

QString CustomRulesController::title() const
{
    if (multiSelect_)
        return l10n::trf(u"已选 {n} 条", {{"n", l10n::valueText(int(selected_.size()))}});
    return black() ? l10n::tr(u"不走代理（黑名单）") : l10n::tr(u"强制走代理（白名单）");
}

QString CustomRulesController::explanation() const
{
    return black() ? l10n::tr(u"加入后，这些网站不经过代理，用你本机的网络直接访问。适合\"用了代理反而打不开\"的网站。")
                   : l10n::tr(u"加入后，这些网站一定经过代理节点访问。");
}

QString CustomRulesController::searchHint() const
{
    return l10n::trf(u"搜索（共 {n} 条）", {{"n", l10n::valueText(int(items().size()))}});
}

QString CustomRulesController::matchText() const
{
    if (query_.isEmpty())
        return {};
    return l10n::trf(u"找到 {a} 条 / 共 {b} 条",
        {{"a", l10n::valueText(int(filtered().size()))}, {"b", l10n::valueText(int(items().size()))}});
}

QString CustomRulesController::emptyText() const
{
    // The whole list is tested first: an empty list also has an empty search result, and it needs
    // the hint to add something, not the one about no match.
    if (items().isEmpty())
        return l10n::tr(u"还没有条目，点右下角\"添加\"");
    if (filtered().isEmpty())
        return l10n::tr(u"没有匹配的条目");
    return {};
}

QString CustomRulesController::addTitle() const
{
    return black() ? l10n::tr(u"添加\"不走代理\"") : l10n::tr(u"添加\"强制走代理\"");
}

std::optional<QString> CustomRulesController::editError(const QString& text) const
{
    std::optional<QList<CustomEntry>> entries;
    try {
        // The parse is only a trial and its entries are dropped, so the timestamp can be 0. A
        // malformed line comes as a FormatError, whose message becomes the error line.
        entries = CustomListParser::parseLine(text, action_, 0);
    } catch (const FormatError& e) {
        return e.message();
    }
    if (!entries || entries->isEmpty())
        return l10n::tr(u"请输入内容");
    if (entries->size() > 1)
        return l10n::tr(u"修改时只能填一条（IP 范围请删除后重新添加）");
    return std::nullopt;
}

QString CustomRulesController::addSummary(const RoutingStore::AddResult& stored, const ParseResult& parsed)
{
    QStringList parts;
    // The number added is always told, even 0; the other parts appear only when their count is
    // above zero. With 3 added and 1 duplicate the result is "新增 3 条，重复 1 条".
    parts << l10n::trf(u"新增 {n} 条", {{"n", l10n::valueText(stored.added)}});
    if (stored.moved > 0)
        parts << l10n::trf(u"从另一个名单移过来 {n} 条", {{"n", l10n::valueText(stored.moved)}});
    if (parsed.duplicates > 0)
        parts << l10n::trf(u"重复 {n} 条", {{"n", l10n::valueText(parsed.duplicates)}});
    if (stored.skipped > 0)
        parts << l10n::trf(u"局域网地址不能强制走代理 {n} 条", {{"n", l10n::valueText(stored.skipped)}});
    if (stored.refused > 0)
        parts << l10n::trf(u"已达 2000 条上限，未添加 {n} 条", {{"n", l10n::valueText(stored.refused)}});
    // Counts all the errors but quotes only the first two, which keeps the message short: 5 bad
    // lines give the number 5 and two texts.
    if (!parsed.errors.isEmpty())
        parts << l10n::trf(u"格式错误 {n} 条：{e}",
            {{"n", l10n::valueText(int(parsed.errors.size()))}, {"e", parsed.errors.mid(0, 2).join(u"; ")}});
    // A full-width comma between Chinese parts, an English one between English parts.
    return parts.join(LocaleController::isZh() ? QStringLiteral("，") : QStringLiteral(", "));
}

// The text is taken by value because the coroutine goes on after its caller has returned; a
// reference could dangle by then. The other changes take their arguments the same way.
QCoro::Task<> CustomRulesController::add(QString text)
{
    if (text.trimmed().isEmpty())
        co_return;
    // The page can close while the store is writing. What follows the wait reaches members only
    // through this guard.
    QPointer<CustomRulesController> self(this);
    RoutingStore* store = services_.store;
    const routingscreens::Notify notify = notify_;
    const ParseResult parsed = CustomListParser::parseText(text, action_, items(), Clock::msSinceEpoch());
    const RoutingStore::AddResult stored = co_await store->addEntries(parsed.entries);
    if (!self)
        co_return;
    self->markChanged();
    if (notify)
        notify(addSummary(stored, parsed));
}

QCoro::Task<> CustomRulesController::edit(CustomEntry entry, QString text)
{
    // This result is stored, so it takes the store's time, unlike the trial in editError(). The
    // text should have passed that check first: a FormatError is not caught here and would end the
    // task.
    const std::optional<QList<CustomEntry>> parsed = CustomListParser::parseLine(text, action_, services_.store->now());
    if (!parsed || parsed->size() != 1)
        co_return;
    const CustomEntry edited = parsed->first();
    // Only the letter case or the blanks differ: the same entry.
    if (edited.key() == entry.key())
        co_return;
    QPointer<CustomRulesController> self(this);
    const routingscreens::Notify notify = notify_;
    const RoutingStore::EditResult result = co_await services_.store->editEntry(entry, edited);
    if (!self)
        co_return;
    self->markChanged();
    QString message;
    switch (result) {
    case RoutingStore::EditResult::edited:
        message = l10n::trf(u"已修改为 {t}", {{"t", edited.text()}});
        break;
    case RoutingStore::EditResult::privateTarget:
        message = l10n::tr(u"局域网地址不能强制走代理");
        break;
    case RoutingStore::EditResult::notFound:
    case RoutingStore::EditResult::conflict:
        message = l10n::tr(u"已存在相同条目，未修改");
        break;
    }
    if (notify)
        notify(message);
}

QCoro::Task<> CustomRulesController::toggle(CustomEntry entry, bool enabled)
{
    QPointer<CustomRulesController> self(this);
    co_await services_.store->toggleEntry(entry, enabled);
    if (self)
        self->markChanged();
}

QCoro::Task<> CustomRulesController::deleteOne(CustomEntry entry)
{
    QPointer<CustomRulesController> self(this);
    co_await services_.store->removeEntry(entry);
    if (!self)
        co_return;
    // The key leaves the selection before the redraw, so the page doesn't count an entry that is
    // gone. deleted() comes last, when the list is already up to date and the undo can be offered.
    self->selected_.remove(entry.key());
    self->markChanged();
    emit self->deleted(entry);
}

QCoro::Task<> CustomRulesController::deleteEntries(QList<CustomEntry> targets)
{
    // Returns before any wait, so an empty request causes neither a redraw nor a reconnect.
    if (targets.isEmpty())
        co_return;
    QPointer<CustomRulesController> self(this);
    co_await services_.store->removeEntries(targets);
    if (!self)
        co_return;
    self->selected_.clear();
    // Set directly instead of through exitMultiSelect(), which would emit changed() once more
    // before markChanged() does.
    self->multiSelect_ = false;
    self->markChanged();
}

QCoro::Task<> CustomRulesController::clear()
{
    QPointer<CustomRulesController> self(this);
    // Passes the action alone: the search and the selection don't narrow what is cleared.
    co_await services_.store->clear(action_);
    if (self)
        self->markChanged();
}

QCoro::Task<> CustomRulesController::undoDelete(QPointer<CustomRulesController> controller,
    RoutingScreenServices services, CustomEntry entry, routingscreens::Notify notify,
    std::function<void()> afterLateUndo)
{
    // A deleted entry differs by its flag, so lowering the flag and adding the copy through the
    // store brings it back.
    const CustomEntry revived = entry.copyWith({.deleted = false});
    const QList<CustomEntry> items {revived};
    co_await services.store->addEntries(items);
    if (controller) {
        controller->markChanged();
        // markChanged() has already redrawn the page and asked for the reconnect. Going on would
        // ask for a second one.
        co_return;
    }
    // The editor has gone: the connection and the page that opened it still follow the store.
    if (afterLateUndo)
        afterLateUndo();
    co_await routingscreens::reconnect(services.engine, services.engine->connected(), std::move(notify));
}

QString CustomRulesController::exportText() const
{
    return services_.store->exportText(action_);
}

QString CustomRulesController::exportedMessage() const
{
    // Counts the list at the time of the call, so it belongs right after exportText().
    return l10n::trf(u"已复制 {n} 条到剪贴板", {{"n", l10n::valueText(int(items().size()))}});
}

void CustomRulesController::markChanged()
{
    // Never lowered again: one change is enough for the destructor to ask for its reconnect. That
    // request is not awaited here, so an operation ends without waiting for the engine.
    edited_ = true;
    emit changed();
    async::fireAndForget(routingscreens::reconnect(services_.engine, services_.engine->connected(), notify_),
        QString::fromUtf16(logTag));
}

void CustomRulesController::onStoreChanged()
{
    // Entries removed elsewhere (a sync) leave the selection.
    QSet<QString> live;
    for (const CustomEntry& e : items())
        live.insert(e.key());
    // With a, b and c selected and a, c and d live, a and c stay. Multi-select mode stays on even
    // when nothing is left.
    selected_.intersect(live);
    emit changed();
}
