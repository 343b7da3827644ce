#include "ui/screens/nodes/speed_test_dialog.h"

#include "engine/latency_test_service.h"
#include "engine/subscription_service.h"
#include "l10n/tr.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/tv_tap.h"
#include "ui/screens/home/home_dashboard.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/progress_bar.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/text_button.h"

#include <QCoroTask>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSet>

#include <algorithm>
#include <deque>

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

// What the probes share: the dialog only reads it, and clears `changed` when it goes.
struct SpeedTestDialog::State {
    SpeedTestDialog::Probe probe;
    ServerNodeList nodes;
    QHash<const ServerNode*, std::optional<int>> results;
    QSet<const ServerNode*> finished;
    std::deque<ServerNodePtr> queue;
    bool loading = true;
    bool running = false;
    bool disposed = false;
    // The node fetch failed; its text is made in the language of each build.
    bool fetchFailed = false;
    std::function<void()> changed;

    void notify()
    {
        if (!disposed && changed)
            changed();
    }
};

namespace {

QCoro::Task<> worker(std::shared_ptr<SpeedTestDialog::State> state)
{
    while (!state->queue.empty() && !state->disposed) {
        ServerNodePtr node = state->queue.front();
        state->queue.pop_front();
        std::optional<int> ms;
        try {
            auto probe = state->probe(node);
            ms = co_await std::move(probe);
        } catch (...) {
            ms.reset();
        }
        node->setLatency(ms);
        if (state->disposed)
            co_return;
        state->results.insert(node.get(), ms);
        state->finished.insert(node.get());
        state->notify();
    }
}

QCoro::Task<> runAll(std::shared_ptr<SpeedTestDialog::State> state)
{
    std::vector<QCoro::Task<>> running;
    for (int i = 0; i < SpeedTestDialog::workers; ++i)
        running.push_back(worker(state));
    for (QCoro::Task<>& task : running)
        co_await std::move(task);
    if (state->disposed)
        co_return;
    state->running = false;
    std::stable_sort(state->nodes.begin(), state->nodes.end(),
        [](const ServerNodePtr& a, const ServerNodePtr& b) {
            return a->latency().value_or(999999) < b->latency().value_or(999999);
        });
    state->notify();
}

QCoro::Task<> loadAll(std::shared_ptr<SpeedTestDialog::State> state, QPointer<SpeedTestDialog> dialog)
{
    try {
        auto service = std::make_shared<SubscriptionService>();
        auto fetch = service->fetchNodes();
        ServerNodeList nodes = co_await std::move(fetch);
        if (state->disposed)
            co_return;
        // The dialog's own records: latencies written here reach no other screen.
        for (const ServerNodePtr& n : nodes)
            state->nodes << std::make_shared<ServerNode>(*n);
        state->loading = false;
        state->notify();
        if (!state->nodes.isEmpty() && dialog)
            dialog->run();
    } catch (...) {
        if (state->disposed)
            co_return;
        state->loading = false;
        state->fetchFailed = true;
        state->notify();
    }
}

// One row: the name and the run's label for it.
class SpeedRow final : public TvTap {
public:
    SpeedRow(QString name, SpeedLabel label, QWidget* parent)
        : TvTap(parent)
        , name_(oneLineText(name))
        , label_(std::move(label))
    {
        setBorderRadius(12);
        setFixedHeight(44);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // Painted: the node's name, then what the run says of it.
        kit::setAccessibleName(this, name_ + u' ' + label_.text);
    }
    QString labelText() const { return label_.text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(Theme::withOpacity(Theme::gold, 0.14), 1));
        p.setBrush(underMouse() ? Theme::withOpacity(Theme::gold, 0.08) : Theme::withOpacity(Theme::deep, 0.7));
        p.drawRoundedRect(r, 12, 12);
        const QFont labelFont = AppTheme::dark().font(AppTheme::TextStyle::labelLarge);
        const qreal lw = QFontMetricsF(labelFont).horizontalAdvance(label_.text);
        p.setFont(labelFont);
        p.setPen(label_.colour);
        p.drawText(r.adjusted(14, 0, -14, 0), Qt::AlignRight | Qt::AlignVCenter, label_.text);
        const QFont nameFont = AppTheme::dark().font(AppTheme::TextStyle::bodyMedium);
        p.setFont(nameFont);
        p.setPen(Theme::text);
        const qreal room = r.width() - 28 - lw - 12;
        p.drawText(QRectF(r.left() + 14, r.top(), room, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(nameFont).elidedText(name_, Qt::ElideRight, room));
    }

private:
    QString name_;
    SpeedLabel label_;
};

} // namespace

SpeedTestDialog::SpeedTestDialog(OnConnect onConnect, Probe probe, QWidget* parent)
    : DialogFrame(QString(), parent)
    , onConnect_(std::move(onConnect))
    , state_(std::make_shared<State>())
    , retest_(new TextButton)
    , hint_(new StyledLabel(AppTheme::TextStyle::bodySmall, {}, Theme::muted))
    , progress_(new ProgressBar(3))
    , body_(new StyledLabel(AppTheme::TextStyle::bodyMedium, {}, Theme::muted))
    , list_(new QWidget)
    , listLayout_(new QVBoxLayout(list_))
{
    setObjectName(QStringLiteral("speed-test"));
    if (!probe) {
        auto tester = std::make_shared<LatencyTestService>();
        probe = [tester](ServerNodePtr node) { return tester->testLatency(std::move(node)); };
    }
    state_->probe = std::move(probe);
    setTitleIcon(AppIcon::speed);
    retest_->setIcon(AppIcon::refresh);
    retest_->setObjectName(QStringLiteral("speed-test-retest"));
    retest_->setAction([this] { run(); });
    setTitleTrailing(retest_);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    hint_->setWordWrap(true);
    column->addWidget(hint_);
    column->addWidget(progress_);
    body_->setAlignment(Qt::AlignCenter);
    body_->setMinimumHeight(80);
    column->addWidget(body_);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFixedHeight(0);
    list_->setAutoFillBackground(false);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(8);
    scroll->setWidget(list_);
    column->addWidget(scroll);
    content->setMinimumWidth(380);
    setContent(content);
    addAction(l10n::tr(u"关闭"), ActionKind::text, [this] { OverlayHost::closeOverlayOf(this); }, true);

    QPointer<SpeedTestDialog> self(this);
    state_->changed = [self] {
        if (self)
            self->rebuild();
    };
    retranslate();
    load();
}

SpeedTestDialog::~SpeedTestDialog()
{
    state_->disposed = true;
    state_->changed = {};
}

void SpeedTestDialog::load()
{
    QCoro::connect(loadAll(state_, QPointer<SpeedTestDialog>(this)), this, [] {});
    rebuild();
}

void SpeedTestDialog::run()
{
    if (state_->running || state_->nodes.isEmpty())
        return;
    state_->running = true;
    state_->results.clear();
    state_->finished.clear();
    state_->queue = std::deque<ServerNodePtr>(state_->nodes.begin(), state_->nodes.end());
    rebuild();
    QCoro::connect(runAll(state_), this, [] {});
}

bool SpeedTestDialog::loading() const { return state_->loading; }
bool SpeedTestDialog::running() const { return state_->running; }
const ServerNodeList& SpeedTestDialog::nodes() const { return state_->nodes; }
int SpeedTestDialog::finishedCount() const { return int(state_->finished.size()); }
QString SpeedTestDialog::bodyText() const { return body_->isVisible() ? body_->text() : QString(); }

QStringList SpeedTestDialog::labels() const
{
    QStringList out;
    for (int i = 0; i < listLayout_->count(); ++i)
        if (auto* row = dynamic_cast<SpeedRow*>(listLayout_->itemAt(i)->widget()))
            out << row->labelText();
    return out;
}

void SpeedTestDialog::rebuild()
{
    const State& s = *state_;
    retest_->setEnabled(!s.loading && !s.running);
    const int total = int(s.nodes.size());
    const int done = int(s.finished.size());
    const bool showProgress = s.running || (done > 0 && done < total);
    progress_->setVisible(showProgress);
    progress_->setValue(total > 0 ? qreal(done) / total : 0.0);

    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const bool listShown = !s.loading && !s.fetchFailed && !s.nodes.isEmpty();
    list_->parentWidget()->parentWidget()->setVisible(listShown);
    body_->setVisible(!listShown);
    if (s.loading)
        body_->setText(l10n::tr(u"正在获取节点…"));
    else if (!listShown)
        body_->setText(s.fetchFailed ? l10n::tr(u"获取节点失败") : l10n::tr(u"暂无可用节点"));
    if (!listShown)
        return;
    for (int i = 0; i < s.nodes.size(); ++i) {
        const ServerNodePtr node = s.nodes[i];
        const bool finished = s.finished.contains(node.get());
        auto* row = new SpeedRow(node->name(), speedTestLabel(finished, s.results.value(node.get())), list_);
        row->setObjectName(QStringLiteral("speed-test-row-%1").arg(i));
        row->setOnTap([this, node] { choose(node); });
        listLayout_->addWidget(row);
    }
    // As tall as the rows, up to what the dialog allows; more rows scroll.
    const int rows = int(s.nodes.size());
    list_->parentWidget()->parentWidget()->setFixedHeight(std::min(330, rows * 44 + (rows - 1) * 8));
}

void SpeedTestDialog::choose(ServerNodePtr node)
{
    // Copied first: closing deletes the dialog.
    const OnConnect onConnect = onConnect_;
    OverlayHost::closeOverlayOf(this);
    if (onConnect)
        onConnect(std::move(node));
}

void SpeedTestDialog::retranslate()
{
    setTitle(l10n::tr(u"测速"));
    retest_->setLabel(l10n::tr(u"重新测速"));
    hint_->setText(l10n::tr(u"延迟 = 本机到节点的 TCP 连接耗时（不经代理）。点击节点可切换连接。"));
    rebuild();
}

void SpeedTestDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    DialogFrame::changeEvent(event);
}
