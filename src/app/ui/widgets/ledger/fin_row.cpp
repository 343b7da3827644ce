/*
 * Paints a record line by hand and works out the height it needs. The end texts are measured first
 * and keep their full width; title and subtitle share what is left. heightForWidth() and
 * paintEvent() rely on the same fonts, gaps and subtitleLines(), so a change to the spacing in one
 * must be made in the other, or text is cut off.
 */
#include "ui/widgets/ledger/fin_row.h"

#include "ui/kit/accessible_name.h"
#include "ui/kit/accessible_text.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/theme_colors.h"

#include <QPainter>
#include <QStringList>
#include <QTextLayout>

namespace {
constexpr int vPad = 11;
constexpr int gap = 12;

QFont titleFont()
{
    return AppFonts::font(AppFonts::body, 14);
}
QFont subtitleFont()
{
    return AppFonts::font(AppFonts::body, 12);
}
QFont trailingFont()
{
    return AppFonts::font(AppFonts::body, 14, QFont::DemiBold);
}
QFont noteFont()
{
    return AppFonts::font(AppFonts::body, 11);
}
} // namespace

FinRow::FinRow(QString title, QString subtitle, QString trailing, QColor trailingColor, std::optional<QString> note,
    QWidget* parent)
    : QWidget(parent)
    , title_(std::move(title))
    , subtitle_(std::move(subtitle))
    , trailing_(std::move(trailing))
    , trailingColor_(trailingColor)
    , note_(std::move(note))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Read whole, where the screen may elide.
    kit::exposePaintedText(this);
    // Blank parts are dropped so that the joined name has no doubled spaces.
    QStringList parts {title_, subtitle_, trailing_, note_.value_or(QString())};
    parts.removeAll(QString());
    kit::setAccessibleName(this, parts.join(u' '));
}

int FinRow::endWidth() const
{
    const int t = QFontMetrics(trailingFont()).horizontalAdvance(trailing_);
    const int n = note_ ? QFontMetrics(noteFont()).horizontalAdvance(*note_) : 0;
    return qMax(t, n);
}

QStringList FinRow::subtitleLines(int width) const
{
    QStringList lines;
    const QFontMetrics m(subtitleFont());
    const QStringList paragraphs = subtitle_.split(u'\n');
    for (int p = 0; p < paragraphs.size() && lines.size() < 2; ++p) {
        QTextLayout layout(paragraphs[p], subtitleFont());
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // In a row too narrow for its end texts `width` can be zero or less; the layout still
            // gets at least 1.
            line.setLineWidth(qMax(1, width));
            lines << paragraphs[p].mid(line.textStart(), line.textLength());
            if (lines.size() == 2) {
                // Text is left over when the paragraph runs past this line or another one follows.
                // For "a\nb\nc" the second line is b with c still to come; elidedText() leaves a
                // text that fits as it is, so the mark is added first and gives "b…". A longer
                // rest is cut to the width.
                const bool more
                    = line.textStart() + line.textLength() < paragraphs[p].size() || p + 1 < paragraphs.size();
                if (more)
                    lines.back()
                        = m.elidedText(paragraphs[p].mid(line.textStart()) + QChar(0x2026), Qt::ElideRight, width);
                break;
            }
        }
        layout.endLayout();
    }
    return lines;
}

int FinRow::heightForWidth(int width) const
{
    const int textW = width - endWidth() - gap;
    const int left = QFontMetrics(titleFont()).height() + 2
        + int(subtitleLines(textW).size()) * QFontMetrics(subtitleFont()).lineSpacing();
    const int right = QFontMetrics(trailingFont()).height() + (note_ ? 2 + QFontMetrics(noteFont()).height() : 0);
    // With a title 20 high and two subtitle lines of 17, the left side is 20 + 2 + 34 = 56; if the
    // right side is 37, the row is 22 + 56 + 1 = 79. The last pixel is for the line under the row.
    return vPad * 2 + qMax(left, right) + 1;
}

QSize FinRow::sizeHint() const
{
    const int w = qMax(280, width());
    return {w, heightForWidth(w)};
}

QSize FinRow::minimumSizeHint() const
{
    // The minimum height is the full height at the present width, so that a layout does not
    // squeeze lines away.
    return {120, heightForWidth(qMax(120, width()))};
}

void FinRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int ew = endWidth();
    // A row 300 wide with end texts of 80 leaves 300 - 80 - 12 = 208 for the title and subtitle.
    const int textW = qMax(1, width() - ew - gap);

    const QFontMetrics tm(titleFont());
    int y = vPad;
    p.setFont(titleFont());
    p.setPen(Theme::text);
    p.drawText(QRect(0, y, textW, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
        tm.elidedText(title_, Qt::ElideRight, textW));
    y += tm.height() + 2;
    const QFontMetrics sm(subtitleFont());
    p.setFont(subtitleFont());
    p.setPen(Theme::muted);
    for (const QString& line : subtitleLines(textW)) {
        p.drawText(QRect(0, y, textW, sm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += sm.lineSpacing();
    }

    const QFontMetrics rm(trailingFont());
    int ry = vPad;
    p.setFont(trailingFont());
    p.setPen(trailingColor_);
    p.drawText(QRect(width() - ew, ry, ew, rm.height()), Qt::AlignRight | Qt::AlignVCenter, trailing_);
    ry += rm.height() + 2;
    if (note_) {
        const QFontMetrics nm(noteFont());
        p.setFont(noteFont());
        p.setPen(Theme::muted);
        p.drawText(QRect(width() - ew, ry, ew, nm.height()), Qt::AlignRight | Qt::AlignVCenter, *note_);
    }
    p.fillRect(QRect(0, height() - 1, width(), 1), Theme::outline);
}
