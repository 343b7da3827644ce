#pragma once

#include "routing/custom_entry.h"
#include "routing/custom_list_parser.h"
#include "routing/routing_store.h"
#include "ui/screens/routing/routing_screen_services.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

// The state and actions of the editor of one custom list, without widgets: the entries drawn from
// the store at each use, the search, the multi-select mode and its selection (keys, so that it
// survives store updates), and the changes, each of which asks the engine to reconnect. When it
// goes after changes it asks once more. Messages go to the notifier the page gives.
class CustomRulesController final : public QObject {
    Q_OBJECT

public:
    CustomRulesController(RuleAction action, RoutingScreenServices services = {}, QObject* parent = nullptr);
    ~CustomRulesController() override;
    Q_DISABLE_COPY_MOVE(CustomRulesController)

    void setNotifier(routingscreens::Notify notify) { notify_ = std::move(notify); }
    // Runs after an undo that lands when this controller has gone (the opener re-reads the store).
    void setAfterLateUndo(std::function<void()> run) { afterLateUndo_ = std::move(run); }
    const std::function<void()>& afterLateUndo() const { return afterLateUndo_; }

    RuleAction action() const { return action_; }
    const RoutingScreenServices& services() const { return services_; }
    bool black() const { return action_ == RuleAction::direct; }
    bool edited() const { return edited_; }

    // The list's live entries, disabled ones included, in stored order.
    QList<CustomEntry> items() const;
    // The items the search lets through.
    QList<CustomEntry> filtered() const;
    QList<CustomEntry> domainEntries() const;
    QList<CustomEntry> addressEntries() const;

    const QString& query() const { return query_; }
    void setQuery(const QString& query);

    bool multiSelect() const { return multiSelect_; }
    const QSet<QString>& selected() const { return selected_; }
    // With nothing selected, or with the entry of `key`.
    void enterMultiSelect(const QString& key = {});
    void exitMultiSelect();
    void toggleSelected(const QString& key);
    // Over the shown entries: all off when all are selected, else all on.
    void selectAll();
    // The selected entries that still exist, in stored order.
    QList<CustomEntry> selectedEntries() const;

    QString title() const;
    QString explanation() const;
    QString searchHint() const;
    // "找到 {a} 条 / 共 {b} 条"; empty without a search.
    QString matchText() const;
    // The centred text when nothing is listed; empty when something is.
    QString emptyText() const;
    QString addTitle() const;

    // The check of the edit dialog's text: the error line, or none when it makes exactly one entry.
    std::optional<QString> editError(const QString& text) const;
    // The summary of an add: "新增 3 条，重复 1 条，…".
    static QString addSummary(const RoutingStore::AddResult& stored, const ParseResult& parsed);

    // The changes; each ends in a reconnect request. Every operation that is not awaited logs its
    // own failure.
    QCoro::Task<> add(QString text);
    QCoro::Task<> edit(CustomEntry entry, QString text);
    QCoro::Task<> toggle(CustomEntry entry, bool enabled);
    QCoro::Task<> deleteOne(CustomEntry entry);
    QCoro::Task<> deleteEntries(QList<CustomEntry> targets);
    QCoro::Task<> clear();
    // Brings a deleted entry back (enabled) through the store; works after the page has gone.
    static QCoro::Task<> undoDelete(QPointer<CustomRulesController> controller, RoutingScreenServices services,
        CustomEntry entry, routingscreens::Notify notify, std::function<void()> afterLateUndo);

    // The list as text for the clipboard, and the message after copying it.
    QString exportText() const;
    QString exportedMessage() const;

signals:
    // Draw again: the store, the search or the selection changed.
    void changed();
    // One entry was deleted on this page: offer its undo.
    void deleted(const CustomEntry& entry);

private:
    void markChanged();
    void onStoreChanged();

    RuleAction action_;
    RoutingScreenServices services_;
    routingscreens::Notify notify_;
    std::function<void()> afterLateUndo_;
    bool edited_ = false;
    bool multiSelect_ = false;
    QSet<QString> selected_;
    QString query_;
};
