/*
 * Keeps a row of chips in a scroll area and rebuilds it when the items change. A tap goes from the
 * chip through the callback to the owner and alters nothing here; setIndex() then tells every chip
 * its state, and those that change fade to it. setIndex() does not call the callback, so the owner
 * can use it from there without a loop.
 */
#include "ui/widgets/ledger/fin_segment.h"

#include "ui/kit/accessible_name.h"
#include "ui/kit/card_paint.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/tv_tap.h"
#include "ui/theme/app_fonts.h"
#include "ui/widgets/ledger/fin_palette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

// A pill whose `selected_` runs from 0 to 1 and blends fill, border and ink. A new chip starts at
// its end value, so a rebuild shows no fade.
class FinSegment::Chip final : public TvTap {
public:
    Chip(QString text, bool selected, QWidget* parent)
        : TvTap(parent)
        , text_(std::move(text))
        , selected_(selected ? 1.0 : 0.0)
        , anim_(new QVariantAnimation(this))
    {
        setBorderRadius(17);
        anim_->setDuration(180);
        connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            selected_ = v.toReal();
            update();
        });
        setCursor(Qt::PointingHandCursor);
        setAccessibleRole(AccessibleRole::pageTab);
        setAccessibleChecked(selected);
        kit::setAccessibleName(this, text_);
    }

    void setSelected(bool selected)
    {
        setAccessibleChecked(selected);
        const qreal target = selected ? 1.0 : 0.0;
        // Once a fade was set up, its end value tells where the chip is heading, while `selected_`
        // may be part way; before that only `selected_` tells. A chip switched on and off again
        // after 90 of the 180 ms turns back from about 0.5, without a jump.
        if (anim_->endValue().isValid() ? anim_->endValue().toReal() == target : selected_ == target)
            return;
        anim_->stop();
        anim_->setStartValue(selected_);
        anim_->setEndValue(target);
        anim_->start();
    }

    QString text() const { return text_; }

    QSize sizeHint() const override
    {
        // Measured in bold whatever the state, so that the chip keeps its width and its neighbours
        // stay put when the painted weight changes.
        const QFontMetrics m(AppFonts::font(AppFonts::body, 13, QFont::Bold));
        return {m.horizontalAdvance(text_) + 32, 34};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // A pill while the segment is lower than 40 px.
        kit::paintCard(p, rect(), qMin(20.0, (height() - 1) / 2.0), Theme::mix(Theme::deep, Theme::gold, selected_),
            Theme::mix(Theme::outline, Theme::gold, selected_));
        p.setFont(AppFonts::font(AppFonts::body, 13, selected_ > 0.5 ? QFont::Bold : QFont::Medium));
        p.setPen(Theme::mix(Theme::text, FinColours::onGold, selected_));
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    qreal selected_;
    QVariantAnimation* anim_;
};

FinSegment::FinSegment(QStringList items, int index, std::function<void(int)> onChanged, QWidget* parent)
    : QScrollArea(parent)
    , items_(std::move(items))
    , index_(index)
    , onChanged_(std::move(onChanged))
    , row_(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    row_->setAutoFillBackground(false);
    kit::flushRow(row_, 8);
    setWidget(row_);
    setWidgetResizable(true);
    rebuild();
}

void FinSegment::setItems(const QStringList& items)
{
    if (items == items_)
        return;
    items_ = items;
    rebuild();
}

void FinSegment::setIndex(int index)
{
    index_ = index;
    for (int i = 0; i < chips_.size(); ++i)
        chips_[i]->setSelected(i == index_);
}

TvTap* FinSegment::chip(int i) const
{
    // Gives null when `i` is out of range.
    return chips_.value(i);
}

void FinSegment::rebuild()
{
    auto* layout = static_cast<QHBoxLayout*>(row_->layout());
    // Deleting a chip also takes its item out of the layout. The loop below removes what remains,
    // such as the stretch, which would otherwise pile up with each rebuild.
    qDeleteAll(chips_);
    chips_.clear();
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;
    for (int i = 0; i < items_.size(); ++i) {
        auto* c = new Chip(items_[i], i == index_, row_);
        c->setObjectName(QStringLiteral("fin-segment-%1").arg(i));
        c->setOnTap([this, i] {
            if (onChanged_)
                onChanged_(i);
        });
        layout->addWidget(c);
        chips_ << c;
    }
    layout->addStretch(1);
    updateGeometry();
}

QSize FinSegment::sizeHint() const
{
    int w = 0;
    for (Chip* c : chips_)
        w += c->sizeHint().width() + 8;
    // The sum counts a gap of 8 after each chip, the last one too: chips of 80 and 90 give 186. At
    // a width of 150 that scrolls, and the scroll bar's height is added so that it does not cover
    // the chips.
    const bool scrolls = w > width() && width() > 0;
    return {w, 34 + (scrolls ? horizontalScrollBar()->sizeHint().height() : 0)};
}

QSize FinSegment::minimumSizeHint() const
{
    // With no minimum width the row can be narrower than its chips and scroll, instead of forcing
    // the page wider.
    return {0, sizeHint().height()};
}
