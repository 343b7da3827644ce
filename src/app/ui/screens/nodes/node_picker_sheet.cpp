#include "ui/screens/nodes/node_picker_sheet.h"

#include "core/formatters.h"
#include "engine/subscription_service.h"
#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "panel/error_text.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/page_stack.h"
#include "ui/kit/recycling_rows.h"
#include "ui/kit/sheet_scroll_area.h"
#include "ui/kit/soft_shadow.h"
#include "ui/kit/tv_tap.h"
#include "ui/motion/decorative_loops.h"
#include "ui/motion/loop_controller.h"
#include "ui/support/bound_task.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/velor_loader.h"

#include <QCoroTask>
#include <QEvent>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>
#include <QScrollArea>

#include <cmath>

QColor pickerLatencyColour(int ms)
{
    if (ms < 100)
        return QColor::fromRgba(0xFF6CFFB8);
    if (ms < 300)
        return QColor::fromRgba(0xFFFFE18D);
    return QColor::fromRgba(0xFFFF8D8D);
}

namespace {

QCoro::Task<ServerNodeList> fetchHeld(std::shared_ptr<SubscriptionService> service, bool force)
{
    co_return co_await service->fetchNodes(force);
}

constexpr int cardHeight = 72;

// One node: a globe in a gold circle, the name over its type, the latency when known, a chevron;
// the border breathes with the sheet's controller. A card shows one node after another as the
// list scrolls.
class NodeCard final : public TvTap {
public:
    explicit NodeCard(const LoopController* breathing)
        : breathing_(breathing)
    {
        setBorderRadius(16);
        setFixedHeight(cardHeight);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    const ServerNodePtr& node() const { return node_; }
    // The breathing moves the border alone: only its strip is painted again, and only when the
    // colour the screen shows changes. A whole translucent card would repaint the sheet, the
    // barrier and the page beneath it on every tick; the strip starts at the sheet's opaque
    // middle and leaves them alone.
    void breathe()
    {
        const QRgb colour = borderColour().rgba();
        if (colour == borderShown_)
            return;
        borderShown_ = colour;
        BottomSheet::updateInside(this, borderRegion(rect()));
    }
    // The pixels the card's border can touch: 2 px along the edges, the corners' squares.
    static QRegion borderRegion(const QRect& box)
    {
        QRegion border(box);
        border -= box.adjusted(2, cornerRadius + 1, -2, -(cornerRadius + 1));
        border -= box.adjusted(cornerRadius + 1, 2, -(cornerRadius + 1), -2);
        return border;
    }
    void setNode(ServerNodePtr node)
    {
        node_ = std::move(node);
        // Painted: named by the node, its type said after.
        kit::setAccessibleName(this, oneLineText(node_->name()));
        setAccessibleDescription(node_->type().toUpper());
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        // Nothing but the fill and the border reaches the border's strip.
        const bool borderOnly = (event->region() - borderRegion(rect())).isEmpty();
        kit::paintByRect(p, event->region(), [&] { paintCard(p, borderOnly); });
    }

private:
    static constexpr int cornerRadius = 16;

    QColor borderColour() const
    {
        const double v = breathing_ ? breathing_->value() : 0.0;
        // In the 8-bit colour the screen shows, so that equal steps compare equal.
        return QColor::fromRgba(
            Theme::withOpacity(Theme::gold, std::clamp(0.1 + 0.3 * std::sin(M_PI * v), 0.0, 1.0)).rgba());
    }

    // The card's shape, filled, or its border in full gold: drawn once for every card of this size
    // and blended from then on (rasterising the rounded shape again for each piece of a tick is
    // what a tick cost).
    QPixmap framePiece(bool border) const
    {
        const qreal dpr = devicePixelRatioF();
        const bool hovered = underMouse();
        const QString key = QStringLiteral("node-card:%1:%2:%3:%4:%5")
                                .arg(width())
                                .arg(height())
                                .arg(dpr)
                                .arg(border ? 2 : int(hovered));
        QPixmap piece;
        if (QPixmapCache::find(key, &piece))
            return piece;
        piece = QPixmap((QSizeF(size()) * dpr).toSize());
        piece.setDevicePixelRatio(dpr);
        piece.fill(Qt::transparent);
        QPainter p(&piece);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
        if (border) {
            p.setPen(QPen(Theme::gold, 1));
            p.drawPath(card);
        } else {
            p.fillPath(card, hovered ? Theme::withOpacity(Theme::gold, 0.08) : Theme::withOpacity(Theme::deep, 0.7));
        }
        p.end();
        QPixmapCache::insert(key, piece);
        return piece;
    }

    void paintCard(QPainter& p, bool borderOnly)
    {
        p.drawPixmap(0, 0, framePiece(false));
        p.setOpacity(borderColour().alphaF());
        p.drawPixmap(0, 0, framePiece(true));
        p.setOpacity(1.0);
        if (borderOnly)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

        const QRectF badge(r.left() + 14, r.center().y() - 20, 40, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(Theme::gold, 0.16));
        p.drawEllipse(badge);
        AppIcons::paint(p, badge.adjusted(9, 9, -9, -9), AppIcon::publicGlobe, Theme::gold);

        qreal right = r.right() - 40;
        AppIcons::paint(p, QRectF(r.right() - 34, r.center().y() - 10, 20, 20), AppIcon::chevronRight, Theme::muted);
        const QFont small = AppTheme::dark().font(AppTheme::TextStyle::labelMedium);
        if (const std::optional<int> ms = node_->latency()) {
            const QString text = QString::number(*ms) + QStringLiteral("ms");
            const qreal w = QFontMetricsF(small).horizontalAdvance(text);
            const QColor colour = pickerLatencyColour(*ms);
            p.setFont(small);
            p.setPen(colour);
            p.drawText(QRectF(right - w, r.top(), w, r.height()), Qt::AlignVCenter | Qt::AlignRight, text);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(QPointF(right - w - 8, r.center().y()), 3, 3);
            right -= w + 20;
        }
        const qreal left = badge.right() + 14;
        const QFont nameFont = AppTheme::dark().font(AppTheme::TextStyle::titleSmall);
        p.setFont(nameFont);
        p.setPen(Theme::text);
        p.drawText(QRectF(left, r.top() + 12, right - left, 24), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(nameFont).elidedText(oneLineText(node_->name()), Qt::ElideRight, right - left));
        const QString type = node_->type().toUpper();
        const QFont tiny = AppTheme::dark().font(AppTheme::TextStyle::labelSmall);
        const qreal tw = QFontMetricsF(tiny).horizontalAdvance(type) + 12;
        const QRectF tag(left, r.top() + 40, tw, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(Theme::gold, 0.14));
        p.drawRoundedRect(tag, 6, 6);
        p.setFont(tiny);
        p.setPen(Theme::lightGold);
        p.drawText(tag, Qt::AlignCenter, type);
    }

    ServerNodePtr node_;
    const LoopController* breathing_;
    QRgb borderShown_ = 0;
};

} // namespace

NodePickerSheet::NodePickerSheet(OnSelect onSelect, QWidget* parent)
    : QWidget(parent)
    , onSelect_(std::move(onSelect))
    , service_(std::make_shared<SubscriptionService>())
    , breathing_(new LoopController(std::chrono::milliseconds(4000), this))
    , title_(new StyledLabel(AppTheme::TextStyle::titleLarge))
    , body_(new FramelessStack)
    , loader_(new VelorLoader(30, std::nullopt, false))
    , empty_(new StyledLabel(AppTheme::TextStyle::bodyLarge, {}, Theme::muted))
    , scroll_(new SheetScrollArea)
{
    setObjectName(QStringLiteral("node-picker"));
    auto* layout = kit::flushColumn(this, 0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 12, 8);
    header->addWidget(title_, 1);
    auto* refresh = new IconButton(AppIcon::refresh, {}, [this] { loadNodes(true); });
    refresh->setObjectName(QStringLiteral("node-picker-refresh"));
    refresh_ = refresh;
    header->addWidget(refresh);
    layout->addLayout(header);
    layout->addWidget(body_, 1);

    auto* loaderHolder = new QWidget;
    (new QVBoxLayout(loaderHolder))->addWidget(loader_, 0, Qt::AlignCenter);
    body_->addWidget(loaderHolder);
    empty_->setAlignment(Qt::AlignCenter);
    body_->addWidget(empty_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    rows_ = new kit::RecyclingRows(
        scroll_, cardHeight, 12, QMargins(16, 16, 16, 32),
        [this]() -> QWidget* {
            auto* card = new NodeCard(breathing_);
            card->setOnTap([this, card] { choose(card->node()); });
            return card;
        },
        [this](QWidget* row, int index) {
            row->setObjectName(QStringLiteral("node-picker-item-%1").arg(index));
            static_cast<NodeCard*>(row)->setNode(shown_.at(index));
        });
    rows_->setAutoFillBackground(false);
    body_->addWidget(scroll_);

    connect(breathing_, &LoopController::valueChanged, this, [this] {
        for (QWidget* card : cards())
            static_cast<NodeCard*>(card)->breathe();
    });
    // The driver drops the loop when the controller goes with this widget: no destructor reaches
    // the driver, which is gone when the window is destroyed at the end of the program.
    DecorativeLoops::instance().registerLoop(breathing_, true);
    retranslate();
    loadNodes();
}

QCoro::Task<> NodePickerSheet::open(QWidget* anchor, OnSelect onSelect)
{
    auto* sheet = new NodePickerSheet(std::move(onSelect));
    BottomSheet::Options options;
    // The surface over the deep colour: the rail's labels must not read through the sheet.
    const QColor surface = Theme::surface;
    const QColor deep = Theme::deep;
    options.fill = QColor::fromRgbF(0.85 * surface.redF() + 0.15 * deep.redF(),
        0.85 * surface.greenF() + 0.15 * deep.greenF(), 0.85 * surface.blueF() + 0.15 * deep.blueF(), 0.97);
    // At 97 % the page beneath is a faint tint: it is kept still under the list, and the cards'
    // breathing repaints the sheet alone.
    options.stillBeneath = true;
    co_await BottomSheet::open(anchor, sheet, options);
}

void NodePickerSheet::loadNodes(bool force)
{
    loading_ = true;
    rebuild();
    ui::runBound(
        this, fetchHeld(service_, force),
        [this](ServerNodeList nodes) {
            nodes_ = std::move(nodes);
            failed_ = false;
            loading_ = false;
            rebuild();
        },
        [this](std::exception_ptr failure) {
            // A failed refresh keeps the list; a failed first load says so, and why where that
            // is more than the network.
            if (nodes_.isEmpty()) {
                failed_ = true;
                failureReason_ = reasonText(failure);
            }
            loading_ = false;
            rebuild();
        });
}

ServerNodeList NodePickerSheet::visibleNodes() const
{
    const QString q = query_.trimmed().toLower();
    if (q.isEmpty())
        return nodes_;
    ServerNodeList out;
    for (const ServerNodePtr& n : nodes_)
        if (n->name().toLower().contains(q) || n->server().toLower().contains(q))
            out << n;
    return out;
}

qreal NodePickerSheet::borderOpacity() const
{
    return std::clamp(0.1 + 0.3 * std::sin(M_PI * breathing_->value()), 0.0, 1.0);
}

QList<QWidget*> NodePickerSheet::cards() const
{
    return rows_->rows();
}

QWidget* NodePickerSheet::showCard(int index)
{
    return rows_->showEntry(index);
}

QString NodePickerSheet::emptyText() const
{
    return empty_->text();
}

void NodePickerSheet::rebuild()
{
    shown_ = loading_ ? ServerNodeList() : visibleNodes();
    rows_->setCount(int(shown_.size()));
    if (loading_) {
        body_->setCurrentIndex(0);
        return;
    }
    if (shown_.isEmpty()) {
        retranslate();
        body_->setCurrentIndex(1);
        return;
    }
    body_->setCurrentIndex(2);
}

void NodePickerSheet::choose(ServerNodePtr node)
{
    // The node and the callback are copied first: closing the sheet deletes it.
    const OnSelect onSelect = onSelect_;
    OverlayHost::closeOverlayOf(this);
    if (onSelect)
        onSelect(node);
}

void NodePickerSheet::retranslate()
{
    const AppLocalizations* m = AppLocalizations::of(this);
    title_->setText(msg(m, &AppLocalizations::selectNode, QStringLiteral("Select Node")));
    refresh_->setToolTipText(msg(m, &AppLocalizations::refresh, l10n::tr(u"刷新")));
    if (failed_ && failureReason_)
        empty_->setText(l10n::trf(u"获取节点失败：{e}", {{QStringLiteral("e"), *failureReason_}}));
    else if (failed_)
        empty_->setText(l10n::tr(u"获取节点失败"));
    else
        empty_->setText(msg(m, &AppLocalizations::noNodes, QStringLiteral("No Nodes Available")));
}

void NodePickerSheet::changeEvent(QEvent* event)
{
    // The message set is there once the sheet is inside the window.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void NodePickerSheet::showEvent(QShowEvent* event)
{
    // The message set is there once the widget is inside the window.
    retranslate();
    QWidget::showEvent(event);
}
