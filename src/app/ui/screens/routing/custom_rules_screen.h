#pragma once

#include "routing/custom_entry.h"
#include "ui/screens/routing/routing_screen_services.h"

#include <QHash>
#include <QWidget>

#include <functional>

class ActionButton;
class CheckBox;
class CustomRulesController;
class IconButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class RoutingRow;
class StyledLabel;
class TopBar;
class TvField;

// The editor of one custom list: its entries in a domain and an address section with a search,
// adding by typing or pasting (also from the clipboard), editing, switching off and deleting
// entries (with undo), several at once in multi-select mode, export to the clipboard and
// clearing. A thin view over CustomRulesController.
class CustomRulesScreen final : public QWidget {
    Q_OBJECT

public:
    // `afterLateUndo` runs when an undo lands after this page has gone.
    explicit CustomRulesScreen(RuleAction action, RoutingScreenServices services = {},
        std::function<void()> afterLateUndo = {}, QWidget* parent = nullptr);
    ~CustomRulesScreen() override;

    CustomRulesController& controller() const { return *controller_; }

    // The dialogs and menu; each runs on its own.
    void openAdd(const QString& initial = {});
    void openEdit(const CustomEntry& entry);
    void openMenu();
    void runMenu(const QString& value);
    void confirmDeleteSelected();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void rebuildRows();
    // Rows are made for the first `shownLimit_` shown entries; more as the list nears its end.
    void showMoreWhenNearTheEnd();
    // A row made for an entry in the mode it was made in (a check box in multi-select mode).
    struct BuiltRow {
        RoutingRow* row = nullptr;
        CheckBox* box = nullptr;
        CustomEntry entry;
    };
    BuiltRow makeRow(const CustomEntry& entry);
    void placeAddButton();

    CustomRulesController* controller_;
    TopBar* bar_;
    IconButton* multiButton_;
    IconButton* menuButton_;
    IconButton* selectAllButton_;
    IconButton* deleteButton_;
    StyledLabel* explanation_;
    StyledLabel* syntax_;
    TvField* search_;
    IconButton* clearSearch_;
    StyledLabel* matches_;
    QScrollArea* scroll_;
    QWidget* rows_;
    QVBoxLayout* rowLayout_;
    StyledLabel* domainHeading_;
    StyledLabel* ipHeading_;
    QHash<QString, BuiltRow> built_;
    bool builtMulti_ = false;
    bool builtLanguage_ = true;
    // Rows made per step: some screens' worth, so that scrolling and Tab find them made.
    static constexpr int rowBatch = 40;
    QString builtQuery_;
    int shownLimit_ = rowBatch;
    int shownCount_ = 0;
    int shownTotal_ = 0;
    bool moreQueued_ = false;
    StyledLabel* empty_;
    ActionButton* addButton_;
};
