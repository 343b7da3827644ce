/*
 * Shows one custom rule list as a page with a search, rows made in batches, a multi-select mode
 * and dialogs to add, edit and delete. The controller holds the state; the page passes it each
 * action and redraws as a whole in refresh() whenever changed() arrives. refresh() ends in
 * rebuildRows(), which reuses rows whose entry is unchanged. Scrolling, growing and resizing lead
 * to showMoreWhenNearTheEnd(), which raises the row limit until the view is filled. Dialogs run as
 * coroutines that hold the page by a QPointer and check it after each wait.
 */
#include "ui/screens/routing/custom_rules_screen.h"

#include "core/async.h"
#include "l10n/locale_controller.h"
#include "l10n/tr.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/tv_field.h"
#include "ui/screens/routing/custom_rules_controller.h"
#include "ui/screens/routing/routing_row.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/theme/theme_spacing.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/check_box.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/toggle_switch.h"
#include "ui/widgets/top_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

using routingscreens::logTag;

namespace {

// Dialogs that hold such a field add Spacing::xxl on both sides for their own maximum width.
constexpr int dialogFieldWidth = 420;
constexpr int longPressMs = 500;

QString tag()
{
    return QString::fromUtf16(logTag);
}

// A long press on the row runs `onLong`; the tap that ends it runs nothing else.
void addLongPress(RoutingRow* row, std::function<void()> onLong, std::function<void()> onTap)
{
    // A child of the row, so it goes with the row and can't fire for one that has been deleted.
    auto* timer = new QTimer(row);
    timer->setSingleShot(true);
    timer->setInterval(longPressMs);
    // Shared by the handlers below, each of which holds its own copy of the pointer; a plain local
    // would be gone once this function returns.
    auto fired = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, row, [fired, onLong] {
        *fired = true;
        // Runs after the flag is set. In this page it enters multi-select mode, which takes this
        // very row off the page; the row is deleted only later, so its handlers can still finish.
        onLong();
    });
    // Each press starts afresh: a long press that ended in a cancel leaves the flag up, and it
    // must not swallow the next tap.
    row->setOnTapDown([timer, fired](QPointF) {
        *fired = false;
        timer->start();
    });
    // A press that turns into something else, and so is cancelled, must not become a long press.
    row->setOnTapCancel([timer] { timer->stop(); });
    // Released after 200 ms, the timer is stopped before it fires and onTap runs. Released after
    // 700 ms, onLong has already run at 500 and the flag makes this tap do nothing.
    row->setOnTap([timer, fired, onTap] {
        timer->stop();
        if (*fired) {
            *fired = false;
            return;
        }
        onTap();
    });
}

// The dialog grown or shrunk to its content about its centre (an error line appeared).
void refit(QWidget* frame)
{
    // A frame 200 high with its top at 100 has its centre at 199; grown to 240, its top moves to
    // 199 - 120 = 79, so it spreads up and down alike.
    const QSize s = frame->sizeHint();
    const QPoint centre = frame->geometry().center();
    frame->setGeometry(QRect(QPoint(centre.x() - s.width() / 2, centre.y() - s.height() / 2), s));
}

// The paste field is 3 to 10 lines high, following its text; up to its tenth line it shows all of
// it from the first.
class PasteField final : public QPlainTextEdit {
public:
    void fitLines()
    {
        const int line = fontMetrics().lineSpacing();
        // One line of text still gives a box of 3 lines, 7 lines give 7, and 25 give 10 with the
        // rest reached by scrolling.
        const int lines = qBound(3, document()->lineCount(), 10);
        const QMargins m = contentsMargins();
        // setFixedHeight covers the whole widget, so margins and frame are added to the lines. At
        // a line spacing of 20, an empty field has 3 * 20 = 60 for text and the rest on top of
        // that.
        setFixedHeight(
            lines * line + 2 * int(document()->documentMargin()) + m.top() + m.bottom() + 2 * frameWidth() + 4);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The base class goes first: it adapts the scroll bar to the new size, and the value set
        // below has to come after that.
        QPlainTextEdit::resizeEvent(event);
        // The cursor was kept in view while the box was still one line short.
        if (document()->lineCount() <= 10)
            verticalScrollBar()->setValue(0);
    }
    void insertFromMimeData(const QMimeData* source) override
    {
        QPlainTextEdit::insertFromMimeData(source);
        // A paste shows where it begins.
        QTimer::singleShot(0, this, [this] { verticalScrollBar()->setValue(0); });
    }
};

} // namespace

// Builds each widget once and leaves the texts empty; the refresh() at the end fills them in.
// Later redraws only change these widgets, apart from the rows, which rebuildRows() makes and
// drops.
CustomRulesScreen::CustomRulesScreen(
    RuleAction action, RoutingScreenServices services, std::function<void()> afterLateUndo, QWidget* parent)
    : QWidget(parent)
    , controller_(new CustomRulesController(action, services, this))
{
    controller_->setAfterLateUndo(std::move(afterLateUndo));
    auto* outer = kit::flushColumn(this, 0);
    bar_ = new TopBar;
    // The bar holds the buttons of both modes from the start: these two for the normal one, the
    // next two for multi-select. refresh() shows one pair at a time.
    multiButton_ = bar_->addAction(AppIcon::checklist, QString(), [this] { controller_->enterMultiSelect(); });
    multiButton_->setObjectName(QStringLiteral("rules-multi-select"));
    menuButton_ = bar_->addAction(AppIcon::moreVert, QString(), [this] { openMenu(); });
    menuButton_->setObjectName(QStringLiteral("rules-menu"));
    selectAllButton_ = bar_->addAction(AppIcon::selectAll, QString(), [this] { controller_->selectAll(); });
    selectAllButton_->setObjectName(QStringLiteral("rules-select-all"));
    deleteButton_ = bar_->addAction(AppIcon::deleteBin, QString(), [this] { confirmDeleteSelected(); });
    deleteButton_->setObjectName(QStringLiteral("rules-delete-selected"));
    deleteButton_->setColour(Theme::danger);
    outer->addWidget(bar_);

    QVBoxLayout* column = nullptr;
    scroll_ = routingscreens::centredColumn(column);
    outer->addWidget(scroll_, 1);
    // The value changes when the user scrolls, the range when rows are added or the page changes
    // height. Either can leave too little below the view.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &CustomRulesScreen::showMoreWhenNearTheEnd);
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &CustomRulesScreen::showMoreWhenNearTheEnd);
    explanation_ = new StyledLabel(AppTheme::TextStyle::bodyMedium, QString(), Theme::muted);
    explanation_->setWordWrap(true);
    syntax_ = new StyledLabel(AppTheme::TextStyle::bodySmall, QString(), Theme::withOpacity(Theme::muted, 0.8));
    syntax_->setWordWrap(true);
    column->addSpacing(Spacing::md);
    column->addWidget(explanation_);
    column->addWidget(syntax_);
    column->addSpacing(Spacing::xs);

    search_ = new TvField;
    search_->setObjectName(QStringLiteral("rules-search"));
    search_->setLeadingIcon(AppIcon::search);
    clearSearch_ = new IconButton(AppIcon::close, QString(), [this] {
        search_->input()->clear();
        // clear() already sends the empty text through textChanged, so this call normally finds
        // the query unchanged and does nothing more.
        controller_->setQuery(QString());
    });
    clearSearch_->setIconSize(18);
    search_->setTrailing(clearSearch_);
    connect(search_->input(), &QLineEdit::textChanged, this, [this](const QString& t) { controller_->setQuery(t); });
    column->addWidget(search_);
    matches_ = new StyledLabel(AppTheme::TextStyle::bodySmall, QString(), Theme::muted);
    matches_->setObjectName(QStringLiteral("rules-match-count"));
    column->addWidget(matches_);

    rows_ = new QWidget;
    rowLayout_ = new QVBoxLayout(rows_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(Spacing::sm);
    // Both headings are made once and kept. They get their place, and their parent, when
    // rebuildRows() adds them to the row layout.
    domainHeading_ = new StyledLabel(AppTheme::TextStyle::titleSmall, QString(), Theme::gold);
    ipHeading_ = new StyledLabel(AppTheme::TextStyle::titleSmall, QString(), Theme::gold);
    column->addWidget(rows_);
    // Watches the sizes of the row container and the view for eventFilter(), which covers the case
    // where neither scroll bar signal comes.
    rows_->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);
    empty_ = new StyledLabel(AppTheme::TextStyle::bodyMedium, QString(), Theme::muted);
    empty_->setObjectName(QStringLiteral("rules-empty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setMinimumHeight(160);
    column->addWidget(empty_);
    // Room under the last row for the floating button.
    column->addSpacing(72);
    column->addStretch(1);

    // A child of the page and not of the column, so it floats over the scrolling list. No layout
    // places it; placeAddButton() does.
    addButton_ = new ActionButton(
        ActionButton::Kind::primary, QString(), [this] { openAdd(); }, this);
    addButton_->setObjectName(QStringLiteral("rules-add"));
    addButton_->setIcon(AppIcon::add);
    addButton_->setHeight(48);

    // Back (Escape too) leaves multi-select mode before it leaves the page.
    Navigator::setPopGuard(this, [this] {
        if (!controller_->multiSelect())
            return true;
        controller_->exitMultiSelect();
        return false;
    });
    connect(controller_, &CustomRulesController::changed, this, &CustomRulesScreen::refresh);
    connect(controller_, &CustomRulesController::deleted, this, [this](const CustomEntry& entry) {
        // A delete that finishes while the page is hidden offers no undo here.
        if (!isVisible())
            return;
        SnackBarHost* host = SnackBarHost::of(this);
        if (!host)
            return;
        // The undo outlives the page: it holds the entry and works on the store.
        QPointer<CustomRulesController> controller = controller_;
        const RoutingScreenServices services = controller_->services();
        QPointer<SnackBarHost> hostGuard = host;
        // A notifier of its own, because the controller and its notifier may be gone when the undo
        // is pressed. The host is guarded as well, since the message comes only after the store
        // has written.
        const routingscreens::Notify notify = [hostGuard](const QString& text) {
            if (hostGuard)
                hostGuard->showMessage(text);
        };
        // Copied out now for the same reason: a late undo needs it just when the controller that
        // holds it no longer exists.
        std::function<void()> afterLate = controller_->afterLateUndo();
        host->showAction(l10n::trf(u"已删除 {t}", {{"t", entry.text()}}),
            SnackBarHost::Action {
                l10n::tr(u"撤销"), [controller, services, entry, notify, afterLate] {
                    async::fireAndForget(
                        CustomRulesController::undoDelete(controller, services, entry, notify, afterLate), tag());
                }});
    });
    refresh();
}

CustomRulesScreen::~CustomRulesScreen() = default;

// Sets everything again from the controller's state, fixed texts and tooltips included, because a
// language change comes through here too.
void CustomRulesScreen::refresh()
{
    const CustomRulesController& c = *controller_;
    const bool multi = c.multiSelect();
    // Looks at the whole list, not the search result: multi-select stays available when a search
    // finds nothing.
    const bool any = !c.items().isEmpty();
    bar_->setTitle(c.title());
    multiButton_->setToolTipText(l10n::tr(u"多选"));
    multiButton_->setVisible(!multi);
    multiButton_->setEnabled(any);
    menuButton_->setToolTipText(l10n::tr(u"更多"));
    menuButton_->setVisible(!multi);
    selectAllButton_->setToolTipText(l10n::tr(u"全选"));
    selectAllButton_->setVisible(multi);
    deleteButton_->setToolTipText(l10n::tr(u"删除所选"));
    deleteButton_->setVisible(multi);
    deleteButton_->setEnabled(!c.selected().isEmpty());
    if (multi) {
        // In multi-select mode the bar's back button leaves the mode, not the page, and shows a
        // cross to say so. The other branch has to undo all three settings, as the same bar serves
        // both modes.
        bar_->setOnBack([this] { controller_->exitMultiSelect(); });
        bar_->backButton()->setIcon(AppIcon::close);
        bar_->setBackLabel(l10n::tr(u"退出多选"));
    } else {
        bar_->setOnBack({});
        bar_->backButton()->setIcon(AppIcon::arrowBack);
        bar_->setBackLabel(QString());
    }

    explanation_->setText(c.explanation());
    syntax_->setText(
        l10n::tr(u"写法：example.com（含子域名）· full:www.example.com（只这一个）· keyword:词 · 1.2.3.4 · "
                 u"1.2.3.0/24 · 1.2.3.1-1.2.3.9"));
    search_->setLabel(c.searchHint());
    clearSearch_->setToolTipText(l10n::tr(u"清除搜索"));
    clearSearch_->setVisible(!c.query().isEmpty());
    matches_->setText(c.matchText());
    matches_->setVisible(!c.query().isEmpty());
    empty_->setText(c.emptyText());
    empty_->setVisible(!c.emptyText().isEmpty());
    addButton_->setLabel(l10n::tr(u"添加"));
    // The label's width changes with the language, so the button is sized again before it is
    // placed.
    addButton_->adjustSize();
    placeAddButton();
    rebuildRows();
}

// Works as a comparison of old and new: rows that still fit move from built_ to a new map, missing
// ones are made, and what is left in built_ is discarded. Then the layout is filled again in page
// order and each row is shown or hidden.
void CustomRulesScreen::rebuildRows()
{
    const bool multi = controller_->multiSelect();
    // Rows whose entry and mode are unchanged stay; the rest are made again when shown. A row is
    // made once, and a search mostly shows and hides rows.
    QWidget* gone = nullptr;
    const auto discard = [&gone](QWidget* row) {
        // Out of the page at once (a search for rows finds only live ones); deleted later, since
        // the tap that got here may be one of its own.
        if (!gone)
            gone = new QWidget;
        row->hide();
        row->setParent(gone);
    };
    // A change of mode or language makes all rows anew: the two modes have different controls, and
    // a row's texts are translated only when it is made.
    if (multi != builtMulti_ || builtLanguage_ != LocaleController::isZh()) {
        for (const BuiltRow& b : std::as_const(built_))
            discard(b.row);
        built_.clear();
        builtMulti_ = multi;
        builtLanguage_ = LocaleController::isZh();
    }
    // All entries, also those the search hides. Their rows are kept and hidden, so they come back
    // without being made again.
    const QList<CustomEntry> all = controller_->items();
    // The shown entries in page order: domains, then addresses. Rows are made for the first
    // `shownLimit_` of them only; a long list gets the rest as it is scrolled.
    QList<CustomEntry> order = controller_->domainEntries();
    // Counted before the addresses are appended; after that the size covers both kinds.
    const int domains = int(order.size());
    order << controller_->addressEntries();
    const int addresses = int(order.size()) - domains;
    // A new search starts again at the first batch. Any other redraw, such as after a switch or a
    // sync, keeps the limit, so a list scrolled far down doesn't shrink under the user.
    if (controller_->query() != builtQuery_) {
        builtQuery_ = controller_->query();
        shownLimit_ = rowBatch;
    }
    shownTotal_ = int(order.size());
    // With a limit of 50 and 120 matching entries, 50 rows are shown; with 20 matching, 20.
    shownCount_ = std::min(shownLimit_, shownTotal_);
    QSet<QString> shown;
    shown.reserve(shownCount_);
    for (int i = 0; i < shownCount_; ++i)
        shown.insert(order.at(i).key());

    QHash<QString, BuiltRow> next;
    next.reserve(all.size());
    for (const CustomEntry& e : all) {
        auto it = built_.find(e.key());
        // The key alone is not enough: an entry with the same key but another state needs a new
        // row. With rows for a, b and c, and a list of a, a changed b and a new d, the row of a
        // moves over, b and d are made, and the old b and c stay in built_ to be discarded.
        if (it != built_.end() && it->entry == e) {
            next.insert(e.key(), *it);
            built_.erase(it);
        } else if (shown.contains(e.key())) {
            // An entry that is neither built nor within the limit gets no row at all, so the map
            // can hold fewer rows than the list has entries.
            next.insert(e.key(), makeRow(e));
        }
    }
    for (const BuiltRow& b : std::as_const(built_))
        discard(b.row);
    built_ = std::move(next);
    if (gone)
        gone->deleteLater();

    // The layout hands its items over; the rows stay.
    while (QLayoutItem* item = rowLayout_->takeAt(0))
        delete item;
    rowLayout_->addWidget(domainHeading_);
    // Follows the stored order over all entries, so a hidden row already stands in its right place
    // when the search lets it through again.
    for (const CustomEntry& e : all)
        if (e.kind() != EntryKind::ipCidr)
            if (const auto it = built_.constFind(e.key()); it != built_.cend())
                rowLayout_->addWidget(it->row);
    rowLayout_->addWidget(ipHeading_);
    for (const CustomEntry& e : all)
        if (e.kind() == EntryKind::ipCidr)
            if (const auto it = built_.constFind(e.key()); it != built_.cend())
                rowLayout_->addWidget(it->row);

    const QSet<QString>& selected = controller_->selected();
    // Shown and hidden while the container is hidden: one show of it then lays the rows out once
    // instead of once per row. Not while a row has the focus, which hiding would take away.
    const bool hideWhileChanging = !rows_->isAncestorOf(QApplication::focusWidget());
    if (hideWhileChanging)
        rows_->hide();
    for (auto it = built_.cbegin(); it != built_.cend(); ++it) {
        it->row->setVisible(shown.contains(it.key()));
        if (it->box) {
            // Selecting doesn't change the entry, so the row is reused and its tick has to be
            // brought up to date here. Outside multi-select mode there is no box.
            it->box->setChecked(selected.contains(it.key()));
            it->row->setSelected(selected.contains(it.key()));
        }
    }
    // Tells how many entries match, not how many rows have been made so far.
    domainHeading_->setText(l10n::tr(u"域名") + QStringLiteral(" · ") + QString::number(domains));
    domainHeading_->setVisible(domains > 0);
    ipHeading_->setText(QStringLiteral("IP · ") + QString::number(addresses));
    // Under the domain rows only once they are all made.
    ipHeading_->setVisible(addresses > 0 && shownCount_ > domains);
    if (hideWhileChanging)
        rows_->show();
}

void CustomRulesScreen::showMoreWhenNearTheEnd()
{
    // One layout pass can bring many signals; the flag folds them into a single look.
    if (moreQueued_)
        return;
    // Looked at once the scroll or layout that asked has settled.
    moreQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Lowered before the rows are built: the growth they cause must be able to queue the next
        // look, which repeats until enough lies below the view or all entries are shown.
        moreQueued_ = false;
        // A hidden page has no view to fill, so rows are not made for it.
        if (shownCount_ >= shownTotal_ || !isVisible())
            return;
        const QScrollBar* bar = scroll_->verticalScrollBar();
        // With a maximum of 2000, a value of 1500 and a view 600 high, 500 are left and the next
        // batch is made. When everything fits, maximum and value are both 0, so the test also
        // passes and the page goes on filling.
        if (bar->maximum() - bar->value() >= scroll_->viewport()->height())
            return;
        // Less than a screen is left below the view.
        shownLimit_ = shownCount_ + rowBatch;
        rebuildRows();
    });
}

bool CustomRulesScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The rows or the view grew without the scroll range changing (all of it fits).
    if (event->type() == QEvent::Resize)
        showMoreWhenNearTheEnd();
    // The event is only watched: handing it on to the base class leaves the handling by the widget
    // itself as it was.
    return QWidget::eventFilter(watched, event);
}

// Makes one of two forms by the current mode: with a tick box, or with a switch and a bin. The row
// has no parent yet; the layout in rebuildRows() gives it one. The handlers hold copies of the
// entry, which stay right because a changed entry gets a new row.
CustomRulesScreen::BuiltRow CustomRulesScreen::makeRow(const CustomEntry& entry)
{
    auto* row = new RoutingRow;
    row->setObjectName(QStringLiteral("rules-entry-") + entry.key());
    row->setTitle(entry.text());
    row->setTitleDimmed(!entry.enabled());
    row->setSubtitle(entry.note());
    const QString key = entry.key();
    if (controller_->multiSelect()) {
        const bool picked = controller_->selected().contains(key);
        auto* box = new CheckBox(QString(), picked);
        // The box shows no words; it is read by the entry it picks.
        kit::setAccessibleName(box, entry.text());
        connect(box, &CheckBox::clicked, this, [this, key](bool) { controller_->toggleSelected(key); });
        row->setLeading(box);
        row->setSelected(picked);
        // The whole row is a target, not just the box. In this mode a tap selects and doesn't open
        // the edit dialog.
        row->setOnTap([this, key] { controller_->toggleSelected(key); });
        return {row, box, entry};
    }
    row->setIcon(entry.kind() == EntryKind::ipCidr ? AppIcon::lan : AppIcon::publicGlobe, Theme::muted);
    auto* toggle = new ToggleSwitch(entry.enabled());
    toggle->setScale(0.85);
    // The task is not awaited: the row follows once the store has changed and the page redraws.
    connect(toggle, &ToggleSwitch::clicked, this,
        [this, entry](bool value) { async::fireAndForget(controller_->toggle(entry, value), tag()); });
    row->addTitledTrailing(toggle);
    auto* bin = new IconButton(AppIcon::deleteBin, l10n::tr(u"删除"),
        [this, entry] { async::fireAndForget(controller_->deleteOne(entry), tag()); });
    bin->setIconSize(20);
    bin->setColour(Theme::muted);
    row->addTrailing(bin);
    // Keeps the tap for editing and the long press for multi-select, which starts with this entry
    // already picked.
    addLongPress(
        row, [this, key] { controller_->enterMultiSelect(key); }, [this, entry] { openEdit(entry); });
    return {row, nullptr, entry};
}

void CustomRulesScreen::openAdd(const QString& initial)
{
    // The lambda captures nothing and takes all it needs as parameters. The coroutine's frame
    // keeps its own copies of those, while captures would live in the lambda object, which is gone
    // when openAdd() returns. The other dialogs are built the same way.
    auto run = [](QPointer<CustomRulesScreen> self, QString start) -> QCoro::Task<> {
        OverlayHost* overlays = OverlayHost::of(self);
        auto* frame = new DialogFrame(self->controller_->addTitle());
        frame->setObjectName(QStringLiteral("rules-add-dialog"));
        frame->setMaxWidth(dialogFieldWidth + 2 * Spacing::xxl);
        auto* field = new PasteField;
        field->setObjectName(QStringLiteral("rules-add-text"));
        // The box has a hint, no label: it is read by the dialog's title.
        kit::setAccessibleName(field, frame->title());
        field->setPlainText(start);
        field->setPlaceholderText(l10n::tr(u"一行一条，可直接粘贴网址\n例如 example.com"));
        field->setFixedWidth(dialogFieldWidth);
        // Called once by hand, because the connection to textChanged comes later and the starting
        // text would otherwise not set the height.
        field->fitLines();
        frame->setContent(field);
        QObject::connect(field, &QPlainTextEdit::textChanged, frame, [field, frame] {
            const int before = field->height();
            field->fitLines();
            // Most keystrokes leave the line count as it was; the dialog is moved only when the
            // height has really changed.
            if (field->height() != before)
                refit(frame);
        });
        frame->addAction(
            l10n::tr(u"取消"), DialogFrame::ActionKind::text, [frame] { frame->close(); }, true);
        // The text passed to close() becomes the result of the wait below. Cancelling closes
        // without a value, so the wait yields none.
        frame->addAction(l10n::tr(u"添加"), DialogFrame::ActionKind::primary,
            [frame, field] { frame->close(field->toPlainText()); });
        // Deferred until the event loop runs again, since the field is not on screen yet and only
        // gets there through the open() call below.
        QTimer::singleShot(0, field, [field] { field->setFocus(); });
        const std::optional<QString> text = co_await overlays->open<QString>(frame, DialogFrame::options());
        // The page may have closed while the dialog was open, so this test has to come before the
        // controller is used.
        if (!self || !text)
            co_return;
        co_await self->controller_->add(*text);
    };
    async::fireAndForget(run(this, initial), tag());
}

void CustomRulesScreen::openEdit(const CustomEntry& entry)
{
    auto run = [](QPointer<CustomRulesScreen> self, CustomEntry target) -> QCoro::Task<> {
        OverlayHost* overlays = OverlayHost::of(self);
        auto* frame = new DialogFrame(l10n::tr(u"修改条目"));
        frame->setObjectName(QStringLiteral("rules-edit-dialog"));
        frame->setMaxWidth(dialogFieldWidth + 2 * Spacing::xxl);
        auto* field = new TvField;
        field->setObjectName(QStringLiteral("rules-edit-text"));
        kit::setAccessibleName(field->input(), frame->title());
        field->setFixedWidth(dialogFieldWidth);
        field->input()->setText(target.text());
        frame->setContent(field);
        // Guarded on its own, because the save handler belongs to the dialog and could be called
        // when the page is already gone.
        QPointer<CustomRulesController> controller = self->controller_;
        frame->addAction(
            l10n::tr(u"取消"), DialogFrame::ActionKind::text, [frame] { frame->close(); }, true);
        auto save = [frame, field, controller] {
            if (!controller)
                return;
            const QString text = field->input()->text();
            // The dialog closes only with text that makes exactly one entry, which edit() relies
            // on when it parses the text again. On an error the dialog stays open with what was
            // typed and grows to fit the message.
            if (const std::optional<QString> error = controller->editError(text)) {
                frame->setMessage(*error);
                refit(frame);
                return;
            }
            frame->close(text);
        };
        frame->addAction(l10n::tr(u"保存"), DialogFrame::ActionKind::primary, save);
        // One line: Enter saves, as the main button does.
        QObject::connect(field->input(), &QLineEdit::returnPressed, frame, save);
        QTimer::singleShot(0, field, [field] { field->input()->setFocus(); });
        const std::optional<QString> text = co_await overlays->open<QString>(frame, DialogFrame::options());
        if (!self || !text)
            co_return;
        co_await self->controller_->edit(target, *text);
    };
    async::fireAndForget(run(this, entry), tag());
}

void CustomRulesScreen::openMenu()
{
    auto run = [](QPointer<CustomRulesScreen> self) -> QCoro::Task<> {
        OverlayHost* overlays = OverlayHost::of(self);
        auto* menu = new QWidget;
        menu->setObjectName(QStringLiteral("rules-menu-popup"));
        // A plain widget has no background of its own; without this and the palette below, the
        // page would show through between the entries.
        menu->setAutoFillBackground(true);
        QPalette pal = menu->palette();
        pal.setColor(QPalette::Window, Theme::surface);
        menu->setPalette(pal);
        auto* column = new QVBoxLayout(menu);
        column->setContentsMargins(Spacing::xs, Spacing::xs, Spacing::xs, Spacing::xs);
        column->setSpacing(0);
        const QList<std::tuple<QString, QString, AppIcon>> items = {
            {QStringLiteral("export"), l10n::tr(u"导出到剪贴板"), AppIcon::contentCopy},
            {QStringLiteral("import"), l10n::tr(u"从剪贴板导入"), AppIcon::add},
            {QStringLiteral("clear"), l10n::tr(u"清空本列表"), AppIcon::deleteBin},
        };
        for (const auto& [value, label, icon] : items) {
            auto* b = new TextButton(label);
            b->setObjectName(QStringLiteral("rules-menu-") + value);
            b->setIcon(icon);
            b->setColour(Theme::text);
            // A named copy for the handler to keep, as the loop's own variables end with each
            // round.
            const QString v = value;
            b->setAction([menu, v] { OverlayHost::closeOverlayOf(menu, v); });
            column->addWidget(b);
        }
        OverlayOptions options;
        // An invisible barrier: the page behind the menu is not dimmed, unlike behind a dialog.
        options.barrier = QColor(0, 0, 0, 0);
        options.transition = PageTransition::none();
        // The page's right edge just below the top bar, in window coordinates, taken once before
        // the menu opens.
        const QPoint corner = self->mapTo(self->window(), QPoint(self->width(), TopBar::barHeight));
        options.place = [corner](const QSize&, QWidget* content) {
            const QSize s = content->sizeHint();
            // Grows to the left from that corner. With the corner at 800, a menu 200 wide and a
            // gap of 8, the left edge is at 592.
            return QRect(QPoint(corner.x() - s.width() - Spacing::sm, corner.y()), s);
        };
        const std::optional<QString> value = co_await overlays->open<QString>(menu, options);
        if (!self || !value)
            co_return;
        // Runs only after the menu has closed, so a dialog opened by the choice doesn't lie over
        // it.
        self->runMenu(*value);
    };
    async::fireAndForget(run(this), tag());
}

// Takes the values that openMenu() gives its buttons; any other value does nothing.
void CustomRulesScreen::runMenu(const QString& value)
{
    if (value == QStringLiteral("export")) {
        QGuiApplication::clipboard()->setText(controller_->exportText());
        if (SnackBarHost* host = SnackBarHost::of(this))
            host->showMessage(controller_->exportedMessage());
        return;
    }
    if (value == QStringLiteral("import")) {
        // Only fills the add dialog with the clipboard text. Nothing is stored until the user
        // confirms there, so the text can still be corrected.
        openAdd(QGuiApplication::clipboard()->text());
        return;
    }
    if (value != QStringLiteral("clear"))
        return;
    auto run = [](QPointer<CustomRulesScreen> self) -> QCoro::Task<> {
        OverlayHost* overlays = OverlayHost::of(self);
        auto* frame = new DialogFrame(l10n::tr(u"清空本列表？"));
        frame->setObjectName(QStringLiteral("rules-clear-dialog"));
        // The number covers the whole list, also entries the search hides, because clear() ignores
        // the search.
        frame->setContent(new StyledLabel(AppTheme::TextStyle::bodyMedium,
            l10n::trf(u"将删除 {n} 条", {{"n", l10n::valueText(int(self->controller_->items().size()))}}),
            Theme::muted));
        frame->addAction(
            l10n::tr(u"取消"), DialogFrame::ActionKind::text, [frame] { frame->close(); }, true);
        frame->addAction(l10n::tr(u"清空"), DialogFrame::ActionKind::danger, [frame] { frame->close(true); });
        const std::optional<bool> yes = co_await overlays->open<bool>(frame, DialogFrame::options());
        // Cancelling gives no value instead of false, so both cases are tested before anything is
        // cleared.
        if (!self || !yes || !*yes)
            co_return;
        co_await self->controller_->clear();
    };
    async::fireAndForget(run(this), tag());
}

void CustomRulesScreen::confirmDeleteSelected()
{
    auto run = [](QPointer<CustomRulesScreen> self) -> QCoro::Task<> {
        // Fixed before the question is asked: what gets deleted is what the title counted, even if
        // the selection changes while the dialog is open.
        const QList<CustomEntry> targets = self->controller_->selectedEntries();
        // Nothing left to delete, for example after a sync removed the picked entries, means no
        // dialog.
        if (targets.isEmpty())
            co_return;
        OverlayHost* overlays = OverlayHost::of(self);
        auto* frame = new DialogFrame(l10n::trf(u"删除所选 {n} 条？", {{"n", l10n::valueText(int(targets.size()))}}));
        frame->setObjectName(QStringLiteral("rules-delete-dialog"));
        frame->addAction(
            l10n::tr(u"取消"), DialogFrame::ActionKind::text, [frame] { frame->close(); }, true);
        frame->addAction(l10n::tr(u"删除"), DialogFrame::ActionKind::danger, [frame] { frame->close(true); });
        const std::optional<bool> yes = co_await overlays->open<bool>(frame, DialogFrame::options());
        if (!self || !yes || !*yes)
            co_return;
        co_await self->controller_->deleteEntries(targets);
    };
    async::fireAndForget(run(this), tag());
}

void CustomRulesScreen::placeAddButton()
{
    const QSize s = addButton_->sizeHint();
    // Keeps the button in the bottom right corner. On a page 1000 wide, a button of 120 and a
    // margin of 24 give x = 856.
    addButton_->setGeometry(
        width() - s.width() - Spacing::xxl, height() - s.height() - Spacing::xxl, s.width(), s.height());
    // Widgets added to the page later would otherwise cover the button.
    addButton_->raise();
}

void CustomRulesScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout moves the button, so each change of the page's size has to place it again.
    placeAddButton();
}

void CustomRulesScreen::changeEvent(QEvent* event)
{
    // refresh() sets the page's texts again, and rebuildRows() notices the new language and makes
    // the rows anew.
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

void CustomRulesScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QPointer<SnackBarHost> host = SnackBarHost::of(this);
    // Set at each show and not in the constructor, where the page may not be in its window yet and
    // the host not found. The handler holds the host by a guard, as a message can arrive after the
    // host has gone; without a host, messages are dropped.
    controller_->setNotifier([host](const QString& text) {
        if (host)
            host->showMessage(text);
    });
}
