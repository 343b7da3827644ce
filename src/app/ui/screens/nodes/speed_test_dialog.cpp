/*
 * Shows a running speed test as a list of painted rows, with a progress bar, a button to repeat
 * the test and a message in place of the list when there is none. The controller owns the data;
 * its four signals lead to showState(), showList(), showAllResults() and showResult(), which read
 * it afresh. Rows are recycled, so a row widget has no fixed node and is filled for the place it
 * stands at. A tap closes the dialog first and then passes the node to the callback.
 */
#include "ui/screens/nodes/speed_test_dialog.h"

#include "core/formatters.h"
#include "l10n/tr.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/recycling_rows.h"
#include "ui/kit/tv_tap.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/progress_bar.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/text_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

// `finished` is tested first because `ms` is empty for a pending node as well as for a failed
// probe. The bounds belong to the slower class: 99 is still green, 100 is yellow, 299 is yellow
// and 300 is orange.
SpeedLabel speedTestLabel(bool finished, std::optional<int> ms)
{
    if (!finished)
        return {QStringLiteral("…"), Theme::muted};
    if (!ms)
        return {l10n::tr(u"超时"), Theme::error};
    const QString text = QString::number(*ms) + QStringLiteral("ms");
    if (*ms < 100)
        return {text, QColor::fromRgba(0xFF6CFFB8)};
    if (*ms < 300)
        return {text, QColor::fromRgba(0xFFFFE18D)};
    return {text, QColor::fromRgba(0xFFFF9F43)};
}

namespace {
// Used both for laying out the rows and for the height of the scroll area in showList(), which
// must agree.
constexpr int rowHeight = 44;
constexpr int rowGap = 8;
} // namespace

// One row: the name of the node at its place in the list and the run's label for it.
class SpeedTestRow final : public TvTap {
public:
    explicit SpeedTestRow(QWidget* parent)
        : TvTap(parent)
    {
        setBorderRadius(12);
        setFixedHeight(rowHeight);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves it; paintEvent() picks its
        // fill by underMouse().
        setAttribute(Qt::WA_Hover);
    }
    // Compares the text after oneLineText(), the form that is kept, so that refilling a row with
    // the same name costs no repaint. The accessible name joins name and label, so both setters
    // build it again.
    void setName(const QString& name)
    {
        const QString line = oneLineText(name);
        if (line == name_)
            return;
        name_ = line;
        kit::setAccessibleName(this, name_ + u' ' + label_.text);
        update();
    }
    void setLabel(SpeedLabel label)
    {
        if (label.text == label_.text && label.colour == label_.colour)
            return;
        label_ = std::move(label);
        // Painted: the node's name, then what the run says of it.
        kit::setAccessibleName(this, name_ + u' ' + label_.text);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moved in by half a pixel so that the 1-pixel border lies on whole pixels and is not cut
        // off at the edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(Theme::withOpacity(Theme::gold, 0.14), 1));
        p.setBrush(underMouse() ? Theme::withOpacity(Theme::gold, 0.08) : Theme::withOpacity(Theme::deep, 0.7));
        p.drawRoundedRect(r, 12, 12);
        const QFont labelFont = AppTheme::dark().font(AppTheme::TextStyle::labelLarge);
        // The label is measured before the name is drawn, because the name gets just the width
        // that the label leaves.
        const qreal lw = QFontMetricsF(labelFont).horizontalAdvance(label_.text);
        p.setFont(labelFont);
        p.setPen(label_.colour);
        p.drawText(r.adjusted(14, 0, -14, 0), Qt::AlignRight | Qt::AlignVCenter, label_.text);
        const QFont nameFont = AppTheme::dark().font(AppTheme::TextStyle::bodyMedium);
        p.setFont(nameFont);
        p.setPen(Theme::text);
        // 28 is the two side margins of 14, and 12 the gap before the label. In a row 380 wide,
        // `r` is 379 wide, and a label of 40 leaves 379 - 28 - 40 - 12 = 299; a longer name is
        // elided.
        const qreal room = r.width() - 28 - lw - 12;
        p.drawText(QRectF(r.left() + 14, r.top(), room, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(nameFont).elidedText(name_, Qt::ElideRight, room));
    }

private:
    QString name_;
    SpeedLabel label_;
};

SpeedTestDialog::SpeedTestDialog(OnConnect onConnect, Probe probe, Fetch fetch, QWidget* parent)
    : DialogFrame(QString(), parent)
    , onConnect_(std::move(onConnect))
    , controller_(new SpeedTestController(std::move(probe), std::move(fetch), this))
    , retest_(new TextButton)
    , hint_(new StyledLabel(AppTheme::TextStyle::bodySmall, {}, Theme::muted))
    , progress_(new ProgressBar(3))
    , body_(new StyledLabel(AppTheme::TextStyle::bodyMedium, {}, Theme::muted))
{
    setObjectName(QStringLiteral("speed-test"));
    setTitleIcon(AppIcon::speed);
    retest_->setIcon(AppIcon::refresh);
    retest_->setObjectName(QStringLiteral("speed-test-retest"));
    retest_->setAction([this] { run(); });
    setTitleTrailing(retest_);

    auto* content = new QWidget;
    auto* column = kit::flushColumn(content, 10);
    hint_->setWordWrap(true);
    column->addWidget(hint_);
    column->addWidget(progress_);
    body_->setAlignment(Qt::AlignCenter);
    body_->setMinimumHeight(80);
    column->addWidget(body_);
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    // No height until showList() knows how many rows there are.
    scroll_->setFixedHeight(0);
    rows_ = new kit::RecyclingRows(
        scroll_, rowHeight, rowGap, QMargins(),
        [this]() -> QWidget* {
            auto* row = new SpeedTestRow(nullptr);
            row->setOnTap([this, row] {
                // The place is looked up at the time of the tap: the row may have been filled for
                // another entry since it was made, so an index captured here would go stale.
                const int index = rows_->indexOf(row);
                if (index >= 0 && index < controller_->nodes().size())
                    choose(controller_->nodes()[index]);
            });
            return row;
        },
        [this](QWidget* row, int index) { fillRow(static_cast<SpeedTestRow*>(row), index); });
    rows_->setAutoFillBackground(false);
    column->addWidget(scroll_);
    content->setMinimumWidth(380);
    setContent(content);
    addAction(
        l10n::tr(u"关闭"), ActionKind::text, [this] { OverlayHost::closeOverlayOf(this); }, true);

    // Connected before load() at the end, since a fetch that completes without suspending would
    // emit its signals inside that call.
    connect(controller_, &SpeedTestController::changed, this, &SpeedTestDialog::showState);
    connect(controller_, &SpeedTestController::listChanged, this, &SpeedTestDialog::showList);
    connect(controller_, &SpeedTestController::resultsCleared, this, &SpeedTestDialog::showAllResults);
    connect(controller_, &SpeedTestController::resultChanged, this, &SpeedTestDialog::showResult);
    // Needs `rows_` and the controller, because it also refreshes the rows and the state; it must
    // stay below their creation.
    retranslate();
    controller_->load();
}

SpeedTestDialog::~SpeedTestDialog() = default;

void SpeedTestDialog::run()
{
    controller_->run();
}
bool SpeedTestDialog::loading() const
{
    return controller_->loading();
}
bool SpeedTestDialog::running() const
{
    return controller_->running();
}
const ServerNodeList& SpeedTestDialog::nodes() const
{
    return controller_->nodes();
}
int SpeedTestDialog::finishedCount() const
{
    return controller_->finishedCount();
}
// isVisible() is also false while a parent is hidden, so the text is empty until the dialog itself
// is on screen.
QString SpeedTestDialog::bodyText() const
{
    return body_->isVisible() ? body_->text() : QString();
}

// Built from the controller's data and not from the row widgets, so entries scrolled out of view
// are included.
QStringList SpeedTestDialog::labels() const
{
    QStringList out;
    for (int i = 0; i < int(controller_->nodes().size()); ++i)
        out << labelOf(i).text;
    return out;
}

SpeedLabel SpeedTestDialog::labelOf(int index) const
{
    return speedTestLabel(controller_->isFinished(index), controller_->result(index));
}

// Gives a row everything that depends on its place, the object name too, since the same widget may
// have stood for another entry. `index` must be a valid place in the controller's list.
void SpeedTestDialog::fillRow(SpeedTestRow* row, int index) const
{
    row->setObjectName(QStringLiteral("speed-test-row-%1").arg(index));
    row->setName(controller_->nodes()[index]->name());
    row->setLabel(labelOf(index));
}

void SpeedTestDialog::showState()
{
    const SpeedTestController& c = *controller_;
    retest_->setEnabled(!c.loading() && !c.running());
    const int total = int(c.nodes().size());
    const int done = c.finishedCount();
    // Hidden once the count reaches the total. While a run is on, it shows even at 0 finished.
    progress_->setVisible(c.running() || (done > 0 && done < total));
    // An empty list gives 0 instead of a division by zero; 5 finished of 20 give 0.25.
    progress_->setValue(total > 0 ? qreal(done) / total : 0.0);

    // The list and the message exclude each other: one of the two is shown in any state.
    const bool listShown = !c.loading() && !c.fetchFailed() && !c.nodes().isEmpty();
    scroll_->setVisible(listShown);
    body_->setVisible(!listShown);
    if (c.loading())
        body_->setText(l10n::tr(u"正在获取节点…"));
    else if (!listShown)
        body_->setText(c.fetchFailed() ? l10n::tr(u"获取节点失败") : l10n::tr(u"暂无可用节点"));
}

// The height counts one gap fewer than rows. 3 rows take 3 * 44 + 2 * 8 = 148, while 7 would take
// 356 and are held at 330. For 0 rows the sum is -8, which std::max raises to 0.
void SpeedTestDialog::showList()
{
    // A row stands for a place in the list: a new order only fills the rows in view again.
    const int count = int(controller_->nodes().size());
    rows_->setCount(count);
    // As tall as the rows, up to what the dialog allows; more rows scroll.
    scroll_->setFixedHeight(std::min(330, std::max(0, count * rowHeight + (count - 1) * rowGap)));
    showState();
}

// An entry out of view may have no row. Nothing is lost then, as fillRow() reads its result from
// the controller when a row comes to stand there.
void SpeedTestDialog::showResult(int index)
{
    if (auto* row = static_cast<SpeedTestRow*>(rows_->rowAt(index)))
        row->setLabel(labelOf(index));
}

// Refills the rows that exist now; the setters skip values that have not changed, so it is cheap
// to call after a new run or a language change.
void SpeedTestDialog::showAllResults()
{
    for (QWidget* row : rows_->rows())
        fillRow(static_cast<SpeedTestRow*>(row), rows_->indexOf(row));
}

void SpeedTestDialog::choose(ServerNodePtr node)
{
    // Copied first: closing deletes the dialog.
    const OnConnect onConnect = onConnect_;
    // From here on no member may be touched; the callback and the node live on as locals of this
    // call.
    OverlayHost::closeOverlayOf(this);
    if (onConnect)
        onConnect(std::move(node));
}

// Called by the constructor for the first texts and again on a language change.
void SpeedTestDialog::retranslate()
{
    setTitle(l10n::tr(u"测速"));
    retest_->setLabel(l10n::tr(u"重新测速"));
    hint_->setText(l10n::tr(u"延迟 = 本机到节点的 TCP 连接耗时（不经代理）。点击节点可切换连接。"));
    // The labels are made in the language of the moment ("超时").
    showAllResults();
    showState();
}

void SpeedTestDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    DialogFrame::changeEvent(event);
}
