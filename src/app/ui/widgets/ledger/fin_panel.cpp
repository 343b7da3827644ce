/*
 * Lays one child inside a padded card and paints the card behind it, with gradient and border
 * picked by the highlight flag.
 */
#include "ui/widgets/ledger/fin_panel.h"

#include "ui/widgets/ledger/fin_palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

FinPanel::FinPanel(QWidget* child, bool highlight, QWidget* parent)
    : QWidget(parent)
    , child_(child)
    , highlight_(highlight)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
    layout->addWidget(child_);
}

void FinPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px border on whole pixels: at a width of 100 the outline
    // runs from 0.5 to 99.5, so the stroke is neither blurred nor cut at the edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, highlight_ ? FinColours::highlightFrom : FinColours::panelFrom);
    g.setColorAt(1, highlight_ ? FinColours::highlightTo : FinColours::panelTo);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, g);
    p.setPen(QPen(highlight_ ? Theme::withOpacity(Theme::gold, 0.45) : Theme::outline, 1));
    p.drawPath(path);
}
