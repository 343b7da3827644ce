/*
 * Paints a StyledLabel and a plain QLabel with the same properties into images and requires the
 * two to match pixel for pixel. The expected picture thus comes from QLabel itself, and no
 * reference image is stored. One test runs through a table of styles, texts, alignments, sizes and
 * pixel ratios; the other changes a label that has already been painted. In both, the plain label
 * is dressed from the styled one just before the comparison, since it takes over values and does
 * not follow later changes.
 */
#include "ui/theme/app_theme.h"
#include "ui/widgets/styled_label.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

using TS = AppTheme::TextStyle;

// What a label shows over a backdrop that differs from pixel to pixel, so a glyph drawn a
// fraction of a pixel off shows.
QImage shown(QLabel& label, qreal dpr)
{
    // The image is sized in device pixels and then told its ratio, so that painting goes on in
    // logical coordinates. A label of 251 x 19 at 1.5 comes to 376.5 x 28.5, which toSize() rounds
    // to 377 x 29.
    QImage image((QSizeF(label.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    {
        // This painter has to be gone before the label renders: an image takes one active painter
        // at a time.
        QPainter p(&image);
        QLinearGradient g(0, 0, label.width(), label.height());
        g.setColorAt(0, QColor(40, 10, 60));
        g.setColorAt(1, QColor(5, 50, 30));
        p.fillRect(QRectF(QPointF(0, 0), QSizeF(label.size())), g);
    }
    // DrawChildren alone leaves out the window background, which the default flags would paint
    // over the gradient.
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A plain QLabel dressed as the styled one.
void dressAlike(QLabel& plain, const StyledLabel& styled)
{
    plain.setTextFormat(styled.textFormat());
    plain.setText(styled.text());
    plain.setFont(styled.font());
    plain.setPalette(styled.palette());
    plain.setAlignment(styled.alignment());
    plain.setMargin(styled.margin());
    plain.setWordWrap(styled.wordWrap());
    plain.setEnabled(styled.isEnabled());
    plain.setGeometry(styled.geometry());
}

} // namespace

class TestStyledLabel : public QObject {
    Q_OBJECT

private slots:
    void drawsAsQLabel_data();
    void drawsAsQLabel();
    void followsChangesAfterAPaint();
};

void TestStyledLabel::drawsAsQLabel_data()
{
    // Style and alignment travel as int and are cast back in the test, so the table needs no
    // metatype for them.
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("margin");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<bool>("enabled");

    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    QTest::newRow("section title") << int(TS::titleMedium) << QStringLiteral("Finance & Referrals") << left << 0
                                   << QSize(240, 24) << 1.0 << true;
    QTest::newRow("chinese title") << int(TS::titleMedium) << QStringLiteral("财务与推广 · 订阅") << left << 0
                                   << QSize(240, 24) << 1.0 << true;
    QTest::newRow("right, taller than its line")
        << int(TS::bodySmall) << QStringLiteral("Total Traffic: 100.00 GB") << int(Qt::AlignRight | Qt::AlignVCenter)
        << 0 << QSize(300, 41) << 1.0 << true;
    QTest::newRow("centred, with a margin") << int(TS::labelLarge) << QStringLiteral("Logout  退出登录")
                                            << int(Qt::AlignCenter) << 5 << QSize(201, 37) << 1.0 << true;
    QTest::newRow("top and bottom") << int(TS::bodyMedium) << QStringLiteral("Expire Date: 2026-01-01")
                                    << int(Qt::AlignLeft | Qt::AlignTop) << 0 << QSize(220, 40) << 1.0 << true;
    QTest::newRow("bottom") << int(TS::bodyMedium) << QStringLiteral("Expire Date: 2026-01-01")
                            << int(Qt::AlignLeft | Qt::AlignBottom) << 0 << QSize(220, 39) << 1.0 << true;
    QTest::newRow("narrower and lower than its text")
        << int(TS::titleLarge) << QStringLiteral("A title longer than its room") << left << 0 << QSize(90, 12) << 1.0
        << true;
    QTest::newRow("twice the pixels") << int(TS::titleMedium) << QStringLiteral("Connection status 连接状态") << left
                                      << 0 << QSize(240, 25) << 2.0 << true;
    QTest::newRow("a pixel and a half") << int(TS::bodySmall) << QStringLiteral("Balance ¥12.50 · Top-up / History")
                                        << int(Qt::AlignHCenter | Qt::AlignVCenter) << 0 << QSize(251, 19) << 1.5
                                        << true;
    QTest::newRow("disabled") << int(TS::bodyLarge) << QStringLiteral("Basic Info") << left << 0 << QSize(160, 24)
                              << 1.0 << false;
    QTest::newRow("two lines, drawn by QLabel") << int(TS::bodySmall) << QStringLiteral("first line\nsecond line")
                                                << left << 0 << QSize(160, 40) << 1.0 << true;
}

void TestStyledLabel::drawsAsQLabel()
{
    QFETCH(int, style);
    QFETCH(QString, text);
    QFETCH(int, alignment);
    QFETCH(int, margin);
    QFETCH(QSize, size);
    QFETCH(qreal, dpr);
    QFETCH(bool, enabled);

    StyledLabel styled(TS(style), text);
    styled.setAlignment(Qt::Alignment(alignment));
    styled.setMargin(margin);
    styled.setEnabled(enabled);
    // The geometry has to be set before dressAlike(), which copies it, and before shown(), which
    // takes the image size from the label. Neither label is ever shown on screen;
    // QWidget::render() paints hidden widgets too.
    styled.setGeometry(QRect(QPoint(0, 0), size));
    QLabel plain;
    dressAlike(plain, styled);
    const QImage expected = shown(plain, dpr);
    // The first paint lays the text out, the next ones reuse it.
    QCOMPARE(shown(styled, dpr), expected);
    QCOMPARE(shown(styled, dpr), expected);
}

void TestStyledLabel::followsChangesAfterAPaint()
{
    StyledLabel styled(TS::titleMedium, QStringLiteral("Subscription"));
    styled.setGeometry(0, 0, 220, 26);
    QLabel plain;
    // The picture is dropped: this call only makes the label paint once, so the new text below
    // meets a label that has already been laid out. Each later comparison does the same for the
    // change after it.
    shown(styled, 1.0);

    styled.setText(QStringLiteral("订阅"));
    dressAlike(plain, styled);
    QCOMPARE(shown(styled, 1.0), shown(plain, 1.0));

    styled.setTextStyle(TS::headlineSmall);
    dressAlike(plain, styled);
    QCOMPARE(shown(styled, 1.0), shown(plain, 1.0));

    // Text and font stay as they were, so whatever the label keeps from its last paint must still
    // come out in the new colour.
    styled.setColour(QColor(230, 184, 76));
    dressAlike(plain, styled);
    QCOMPARE(shown(styled, 1.0), shown(plain, 1.0));
}

QTEST_MAIN(TestStyledLabel)
#include "tst_styled_label.moc"
