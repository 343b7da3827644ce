// The privacy and terms pages on the screen rig: the brand rule of the translated texts, the back
// arrow, scrolling under the fixed product header, and pictures in both languages.
#include "l10n/locale_controller.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/screens/legal/legal_page.h"
#include "ui/widgets/app_header.h"
#include "ui/widgets/icon_button.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

using Rig = tst::LanguageRig;

const auto text = tst::labelText;

LegalPage* make(bool privacy)
{
    // The two arms of the conditional have unrelated pointer types, so one is cast to the shared
    // base and the other then converts to it.
    return privacy ? static_cast<LegalPage*>(new PrivacyScreen) : new TosScreen;
}

} // namespace

class TestLegalPages : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls a _data slot before the slot of the same name and runs that slot once per row,
    // so the two names must stay in step.
    void texts_data();
    void texts();
    void backShowsThePageBelow();
    void shortWindowScrollsUnderTheHeader();
    void sectionTextLinesAreSpaced();
    void gallery_data();
    void gallery();
};

void TestLegalPages::texts_data()
{
    // Columns are fetched by name and type in texts(); firstTextStart holds only the opening words
    // of the first section.
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("privacy");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("firstTitle");
    QTest::addColumn<QString>("firstTextStart");
    QTest::newRow("terms zh") << "zh" << false << "服务条款"
                              << "1. 接受条款"
                              << "欢迎使用 曜禾云加速 · 溪棠专版。";
    QTest::newRow("terms en") << "en" << false << "Terms of Service"
                              << "1. Acceptance of Terms"
                              << "Welcome to Quorvi Cloud · Lumeno Edition.";
    QTest::newRow("privacy zh") << "zh" << true << "隐私政策"
                                << "1. 我们收集的信息"
                                << "为了提供 VPN 连接服务";
    QTest::newRow("privacy en") << "en" << true << "Privacy Policy"
                                << "1. Information We Collect"
                                << "To provide the VPN service";
}

void TestLegalPages::texts()
{
    QFETCH(QString, language);
    QFETCH(bool, privacy);
    QFETCH(QString, title);
    QFETCH(QString, firstTitle);
    QFETCH(QString, firstTextStart);
    Rig rig({}, language);
    auto* page = rig.show(make(privacy));
    QCOMPARE(text(page, "legal-title"), title);
    QCOMPARE(text(page, "legal-section-title-0"), firstTitle);
    // Only the start is compared, and a failure prints the whole text that was found.
    QVERIFY2(
        text(page, "legal-section-text-0").startsWith(firstTextStart), qPrintable(text(page, "legal-section-text-0")));
    // Sections are numbered from 0, so finding number 4 and missing number 5 pins the count at
    // five.
    QVERIFY(page->findChild<QLabel*>("legal-section-text-4"));
    QVERIFY(!page->findChild<QLabel*>("legal-section-text-5"));
    // Quoted words and line breaks of the source come through.
    if (privacy)
        QVERIFY(text(page, "legal-section-text-0").contains(language == u"zh" ? u"\"无日志\"" : u"\"no logs\""));
}

void TestLegalPages::backShowsThePageBelow()
{
    Rig rig;
    auto* below = rig.show(new QWidget);
    auto* page = new TosScreen;
    (void)rig.navigator().push(page);
    // The click waits until the push has made the page current and its transition is over, so it
    // meets the page in place.
    QTRY_COMPARE(rig.navigator().currentPage(), page);
    QTRY_VERIFY(!rig.navigator().isAnimating());
    QTest::mouseClick(page->findChild<IconButton*>("legal-back"), Qt::LeftButton);
    QTRY_COMPARE(rig.navigator().currentPage(), below);
}

void TestLegalPages::shortWindowScrollsUnderTheHeader()
{
    // A window this low makes the text overflow, which gives the page something to scroll.
    Rig rig({.size = QSize(900, 420)});
    auto* page = rig.show(new PrivacyScreen);
    auto* scroll = page->findChild<QScrollArea*>("legal-scroll");
    auto* header = page->findChild<AppHeader*>();
    // Without a scroll range the jump to the maximum below would move nothing, and the header
    // check would pass without proving anything.
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // The position is taken in page coordinates: a header that scrolled with the text would give
    // another value after the jump.
    const QPoint headerAt = header->mapTo(page, QPoint());
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    rig.settle();
    QCOMPARE(header->mapTo(page, QPoint()), headerAt);
    QVERIFY(header->isVisible());
}

// The section text reads at 1.6 times its 14 px: the first privacy section's ten lines stand
// 22 px apart, where a plain label would set them 18 px apart.
void TestLegalPages::sectionTextLinesAreSpaced()
{
    Rig rig({.size = QSize(1000, 720)}, QStringLiteral("zh"));
    auto* page = rig.show(make(true));
    rig.settle();
    auto* body = page->findChild<QLabel*>("legal-section-text-0");
    QVERIFY(body);
    // Nine line breaks make ten lines. At 22 px each they need 220 px, and the height must stay
    // under 242 px, so an eleventh line from wrapping fails; at 18 px they would take only 180 px.
    QCOMPARE(body->text().count(u'\n'), 9);
    QVERIFY(body->height() >= 10 * 22);
    QVERIFY(body->height() < 11 * 22);
}

void TestLegalPages::gallery_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

void TestLegalPages::gallery()
{
    QFETCH(QString, language);
    for (bool privacy : {true, false}) {
        // Each picture gets a rig of its own, so the second page is not shown over the first. The
        // names come out as "privacy-zh" and "terms-zh".
        Rig rig({}, language);
        rig.show(make(privacy));
        QTest::qWait(300);
        rig.shot(QStringLiteral("%1-%2").arg(privacy ? "privacy" : "terms", language));
    }
}

// The test class is declared in this source file, so its moc output has to be included after it.
QTEST_MAIN(TestLegalPages)
#include "tst_legal_pages.moc"
