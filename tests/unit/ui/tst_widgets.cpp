/*
 * Checks the theme, the custom widgets and the splash screen through their accessors, simulated
 * input and rendered pixels. The theme is applied once for the run; init then gives each test
 * fresh folders, a Chinese system locale, no chosen language and pointer mode, which is why the
 * tests expect Chinese texts until they switch to English. Looping animations are driven by hand:
 * a test owns a MotionPolicy and a DecorativeLoops whose clock reads a local variable, and moves
 * time on before calling tick. One-shot animations run in real time and are awaited with the QTRY
 * macros.
 */
#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "platform/folders.h"
#include "platform/preferences.h"
#include "support/busy_cpu_sampler.h"
#include "support/drawn.h"
#include "support/test_helpers.h"
#include "ui/kit/focus_highlight.h"
#include "ui/kit/overlay_host.h"
#include "ui/motion/cpu_watchdog.h"
#include "ui/motion/decorative_loops.h"
#include "ui/motion/motion_policy.h"
#include "ui/screens/splash/splash_v15.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/animated_card.h"
#include "ui/widgets/animated_mesh_background.h"
#include "ui/widgets/app_header.h"
#include "ui/widgets/app_version_text.h"
#include "ui/widgets/brand_background.h"
#include "ui/widgets/cpu_watchdog_banner.h"
#include "ui/widgets/fade_in_widget.h"
#include "ui/widgets/glow_button.h"
#include "ui/widgets/language_row.h"
#include "ui/widgets/section_header.h"
#include "ui/widgets/staggered_list.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/velor_loader.h"

#include <QApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QFile>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

#include <deque>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Lets posted events, and those they post in turn, be handled before a test looks at the result.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The family and (when not regular) style of the face that draws the first glyph of `text`.
QString drawnFace(const QFont& font, const QString& text)
{
    // Looks at the face that really draws the glyph, because a QFont only states a wish and Qt may
    // put another family in its place.
    const QRawFont raw = tst::firstGlyphFace(font, text);
    // The empty name matches no expected face, so a font that cannot draw the text fails the
    // comparison.
    if (!raw.isValid())
        return {};
    const QString style = raw.styleName();
    // Regular is dropped from the name: a medium cut gives "DM Sans Medium", the regular one plain
    // "DM Sans".
    return style == QLatin1String("Regular") ? raw.familyName() : raw.familyName() + u' ' + style;
}

// A tappable card shown alone in a window; `taps` counts its action's runs.
struct ShownCard {
    // The action captures this, so a ShownCard must stay where it was built and not be copied or
    // moved.
    ShownCard()
        : card(new AnimatedCard(new QLabel(QStringLiteral("plan")), [this] { ++taps; }))
    {
        (new QVBoxLayout(&root))->addWidget(card);
        root.show();
    }

    // Owns the card through the layout, so the raw pointer below is valid as long as this struct
    // lives.
    QWidget root;
    int taps = 0;
    AnimatedCard* card;
};

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row.
class TestWidgets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void themeIsDarkWhateverTheSystem();
    void themeTextStyles();

    void loaderDefaultsAndTips();
    void loaderTipsNeedTheMessageSet();
    void loaderFitsTheShorterSide();
    void loaderGlowFitsItsSizeHint_data();
    void loaderGlowFitsItsSizeHint();
    void loaderPausesWhileHidden();

    void widthClass_data();
    void widthClass();
    void missingPhotographFallsBackToTheMesh();
    void photographShowsWithoutTheMesh();
    void meshStandsStillWithMotionOff();

    void animatedCardWithoutTap();
    void animatedCardKeyboardActivationDoesNotScale();
    void animatedCardPressScalesThenRuns();
    void breathingRepaintsLeaveTheScreenAsAFullPaint_data();
    void breathingRepaintsLeaveTheScreenAsAFullPaint();
    void glowButtonBusyShowsOnlyTheLoader();
    void glowButtonWithoutActionFades();
    void sectionHeaderAction_data();
    void sectionHeaderAction();
    void staggeredListDelays();
    void fadeInRemovedDuringDelayStartsNothing();
    void fadeInRunsOnceThenShowsTheChild();
    void fadeInMovesSeeThroughContentOverWhatLiesBehind();

    void headerAndVersion_data();
    void headerAndVersion();
    void versionLookupIsShared();

    void bannerButtons_data();
    void bannerButtons();

    void languagePickerStoresAndRetranslates();
    void languagePickerReselectAndTapBeside();

    void splashTable_data();
    void splashTable();
    void splashRestsAfterItsRun();

private:
    // Replaced by init before each test; there is no cleanup slot, so the last set lives until the
    // test object goes.
    std::unique_ptr<tst::TempFolders> folders_;
};

void TestWidgets::initTestCase()
{
    // The theme's fonts come from the program's data folder.
    tst::TempFolders folders;
    // Has to be in place before the theme is applied, since that is when the shipped fonts are
    // looked up. The temporary folders themselves end with this function.
    folders.locations().data = QStringLiteral(QUORVI_BUILD_DATA_DIR);
    AppTheme::apply(*qApp);
}

void TestWidgets::init()
{
    // Dropped first on purpose: a plain assignment would build the new folders while the old ones
    // were still the current ones.
    folders_.reset();
    folders_ = std::make_unique<tst::TempFolders>();
    folders_->locations().data = QStringLiteral(QUORVI_BUILD_DATA_DIR);
    // Makes the default language independent of the machine that runs the tests. It comes before
    // setCode, which resolves the empty code from it.
    tst::TempFolders::current().systemLocale() = QLocale(QLocale::Chinese, QLocale::China);
    tst::await(LocaleController::setCode(QString()));
    settle();
    // The highlight mode is shared by the whole process, so a test that used the keyboard would
    // otherwise affect the next one.
    FocusHighlight::instance().setMode(FocusHighlight::Mode::pointer);
}

void TestWidgets::themeIsDarkWhateverTheSystem()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette light = fusion->standardPalette();
    // Plants a light palette first, so the dark colours below can only come from apply.
    QApplication::setPalette(light);
    AppTheme::apply(*qApp);
    // Created after apply, so it takes its palette from the application as it is now.
    QWidget w;
    QCOMPARE(w.palette().color(QPalette::Window), QColor(Qt::black));
    QCOMPARE(w.palette().color(QPalette::Highlight), Theme::gold);
    QCOMPARE(w.palette().color(QPalette::Base), Theme::deep);
    // QColor stores alpha as a 16-bit integer, so 0.32 comes back slightly rounded; QCOMPARE's
    // tolerance for floats takes that up.
    QCOMPARE(AppTheme::focusColour().alphaF(), 0.32f);
}

void TestWidgets::themeTextStyles()
{
    const AppTheme& t = AppTheme::dark();
    const auto title = t.style(AppTheme::TextStyle::titleMedium);
    QVERIFY(title.font.families().contains(QStringLiteral("Space Grotesk")));
    // The weight is asked for through QFont::weight and not through a family name that contains
    // it.
    QVERIFY(!title.font.families().contains(QStringLiteral("DM Sans SemiBold")));
    QCOMPARE(title.font.pixelSize(), 16);
    QCOMPARE(title.font.weight(), QFont::DemiBold);
    QCOMPARE(title.colour, Theme::text);
    QCOMPARE(t.font(AppTheme::TextStyle::displayLarge).pixelSize(), 28);
    QCOMPARE(t.font(AppTheme::TextStyle::displayMedium).pixelSize(), 22);
    QCOMPARE(t.colour(AppTheme::TextStyle::bodyMedium), Theme::muted);
    QVERIFY(t.font(AppTheme::TextStyle::labelSmall).families().contains(QStringLiteral("DM Sans")));
    QVERIFY(!t.font(AppTheme::TextStyle::labelSmall).families().contains(QStringLiteral("Space Grotesk")));
    // The shipped faces load, and the face that draws is the named one at the style's weight.
    // (Without the web fonts, which the bootstrap fetches, the theme falls back to the system's
    // sans-serif.)
    if (!QFile::exists(Folders::assets() + QStringLiteral("/fonts/SpaceGrotesk-600.ttf")))
        QSKIP("the web fonts were not fetched");
    // The checks above only read what the theme asks for; from here on the font files themselves
    // must be present.
    QVERIFY(AppFonts::available(AppFonts::display));
    QVERIFY(AppFonts::available(AppFonts::body));
    // DemiBold has to pick the real semi-bold file. A regular face thickened by Qt would report
    // another style name.
    QCOMPARE(drawnFace(title.font, QStringLiteral("Ab")), QStringLiteral("Space Grotesk SemiBold"));
    QCOMPARE(drawnFace(t.font(AppTheme::TextStyle::bodyLarge), QStringLiteral("Ab")), QStringLiteral("DM Sans"));
    QCOMPARE(
        drawnFace(t.font(AppTheme::TextStyle::labelSmall), QStringLiteral("Ab")), QStringLiteral("DM Sans Medium"));
}

void TestWidgets::loaderDefaultsAndTips()
{
    QWidget root;
    AppLocalizations::installScope(&root);
    auto* layout = new QVBoxLayout(&root);
    // No colour is given, so the loader falls back to gold; the last argument turns the tips on.
    auto* loader = new VelorLoader(64, std::nullopt, true);
    layout->addWidget(loader);
    root.show();
    QCOMPARE(loader->colour(), Theme::gold);
    QCOMPARE(loader->currentTip(), QStringLiteral("正在连接安全节点..."));
    QStringList seen {loader->currentTip()};
    // Seven rotations after the first tip give eight entries, so index 6 is the last tip of the
    // round and index 7 shows the wrap to the start.
    for (int i = 0; i < 7; ++i) {
        loader->rotateTipForTesting();
        seen << loader->currentTip();
    }
    // The eighth tip shown is the first again.
    QCOMPARE(seen.at(1), QStringLiteral("正在优化路由路径..."));
    QCOMPARE(seen.at(6), QStringLiteral("正在分析网络延迟..."));
    QCOMPARE(seen.at(7), seen.at(0));
    // The tips follow the language.
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    settle();
    // The rotations ended on the first tip, so the first English one is expected: a language
    // switch changes the wording and not the position.
    QCOMPARE(loader->currentTip(), QStringLiteral("Connecting to secure nodes..."));
    // The tip line is gold at 80 %.
    const QImage img = tst::renderTransparent(loader);
    bool tipPixel = false;
    // Starts at row 80, below the 64-pixel emblem and a gap of 16, so the emblem's own gold is not
    // taken for the text.
    for (int y = 64 + 16; y < img.height() && !tipPixel; ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Takes a well-covered gold pixel: faint ones belong to smoothed glyph edges, and
            // white or grey ones have no surplus of red over blue.
            if (c.alpha() > 150 && c.red() > c.blue() + 40) {
                tipPixel = true;
                // 80 % of 255 is 204; two levels are allowed for rounding.
                QVERIFY(c.alpha() <= 0.8 * 255 + 2);
                break;
            }
        }
    QVERIFY(tipPixel);
}

void TestWidgets::loaderTipsNeedTheMessageSet()
{
    // This loader has no message scope above it, so its tip stays empty although tips are turned
    // on. The given white must also win over the default gold.
    VelorLoader loader(64, QColor(Qt::white), true);
    loader.show();
    QCOMPARE(loader.currentTip(), QString());
    QCOMPARE(loader.colour(), QColor(Qt::white));
}

void TestWidgets::loaderFitsTheShorterSide()
{
    VelorLoader loader(100);
    // With 300 by 100 the height decides: the emblem should be about 100 pixels across and centred
    // on x = 150.
    loader.resize(300, 100);
    const QRect box = tst::paintedBox(tst::renderTransparent(&loader));
    QVERIFY(box.height() <= 100 && box.height() >= 90);
    // The arcs' glow may reach a few pixels past the square.
    QVERIFY(box.width() <= 110);
    QVERIFY(qAbs(box.center().x() - 150) <= 3);
}

void TestWidgets::loaderGlowFitsItsSizeHint_data()
{
    QTest::addColumn<qreal>("size");
    QTest::addColumn<bool>("tips");
    QTest::newRow("24") << 24.0 << false;
    QTest::newRow("72") << 72.0 << false;
    QTest::newRow("80 with tips") << 80.0 << true;
}

void TestWidgets::loaderGlowFitsItsSizeHint()
{
    QFETCH(qreal, size);
    QFETCH(bool, tips);
    VelorLoader loader(size, std::nullopt, tips);
    loader.resize(loader.sizeHint());
    loader.show();
    // The arcs turn: the union of several moments covers every place their glow reaches.
    QRect box;
    // Eight pictures, an eighth of a period apart, follow the arcs through one full turn.
    for (int i = 0; i < 8; ++i) {
        QImage img = tst::renderTransparent(&loader);
        // For size 80 this keeps the top 80 pixels plus the glow room above and below.
        if (tips) // the emblem alone, not the tip line under it
            img = img.copy(0, 0, img.width(), int(size) + 2 * VelorLoader::glowRoom);
        // Uniting with the null rectangle of the first round simply gives the first box.
        box |= tst::paintedBox(img);
        QTest::qWait(VelorLoader::periodMs / 8);
    }
    // One pixel is taken off each side: a glow that touches the very edge cannot be told from one
    // that is cut off there.
    const QRect inside = QRect(QPoint(0, 0), loader.sizeHint()).adjusted(1, 1, -1, -1);
    QVERIFY2(inside.contains(box),
        qPrintable(QStringLiteral("glow %1,%2 %3x%4 in %5x%6")
                       .arg(box.x())
                       .arg(box.y())
                       .arg(box.width())
                       .arg(box.height())
                       .arg(loader.width())
                       .arg(loader.height())));
    // The emblem keeps its size: the room is added, not taken from it.
    QVERIFY(box.height() >= int(size));
}

void TestWidgets::loaderPausesWhileHidden()
{
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* loader = new VelorLoader(48);
    layout->addWidget(loader);
    // Being built and laid out must not start the animation; only becoming visible does.
    QVERIFY(!loader->isAnimating());
    root.show();
    QVERIFY(loader->isAnimating());
    loader->hide();
    QVERIFY(!loader->isAnimating());
    loader->show();
    QVERIFY(loader->isAnimating());
    // Hiding the window has to stop the loader as well, although nobody called hide on the loader
    // itself.
    root.hide();
    QVERIFY(!loader->isAnimating());
}

void TestWidgets::widthClass_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("expected");
    // The class follows physical pixels, width times ratio: 1000 at 2 is 2000, above 1920, so the
    // larger picture is used.
    QTest::newRow("1000 at 2") << 1000.0 << 2.0 << 2560;
    // 1000 at 1.5 is 1500 pixels, which the smaller picture still covers.
    QTest::newRow("1000 at 1.5") << 1000.0 << 1.5 << 1920;
    // The limit is inclusive: exactly 1920 stays with the smaller picture, and 1921 in the next
    // row does not.
    QTest::newRow("exactly 1920") << 1000.0 << 1.92 << 1920;
    QTest::newRow("1921") << 1921.0 << 1.0 << 2560;
    QTest::newRow("small") << 800.0 << 1.0 << 1920;
}

void TestWidgets::widthClass()
{
    QFETCH(qreal, width);
    QFETCH(qreal, ratio);
    QFETCH(int, expected);
    QCOMPARE(BrandBackground::widthClass(width, ratio), expected);
}

void TestWidgets::missingPhotographFallsBackToTheMesh()
{
    // No picture has this name, so the background must fall back, and its class stays 0.
    BrandBackground bg(QStringLiteral("bg_nowhere"), 0.3);
    bg.resize(400, 300);
    bg.show();
    QVERIFY(bg.showsMesh());
    QCOMPARE(bg.shownClass(), 0);
    // The dim layer lies over the mesh: the picture is darker than the mesh alone.
    const QImage withDim = tst::renderTransparent(&bg);
    AnimatedMeshBackground bare;
    bare.resize(400, 300);
    const QImage plain = tst::renderTransparent(&bare);
    const QPoint hot(320, 60); // near the gold blob at (0.8 W, 0.2 H)
    QVERIFY(qGray(withDim.pixel(hot)) < qGray(plain.pixel(hot)));
    QVERIFY(qGray(plain.pixel(hot)) > 0);
}

void TestWidgets::photographShowsWithoutTheMesh()
{
    BrandBackground bg(QStringLiteral("bg_main"), 0.3);
    // 800 wide stays in the 1920 class up to a pixel ratio of 2.4, so the result hardly depends on
    // the screen.
    bg.resize(800, 500);
    bg.show();
    QVERIFY(!bg.showsMesh());
    QCOMPARE(bg.shownClass(), 1920);
    const QImage img = tst::renderTransparent(&bg);
    QCOMPARE(img.size(), QSize(800, 500));
    // Widening past the threshold switches the picture without passing through the mesh.
    bg.resize(2000, 500);
    // Checked straight after the resize, with no events handled in between, so even a short
    // fallback to the mesh would be noticed.
    QVERIFY(!bg.showsMesh());
    QCOMPARE(bg.shownClass(), 2560);
}

void TestWidgets::meshStandsStillWithMotionOff()
{
    // A policy and driver of its own keep this test apart from the application's shared ones; time
    // moves only when now is changed.
    MotionPolicy policy;
    qint64 now = 0;
    DecorativeLoops loops(policy, [&now] { return now; });
    AnimatedMeshBackground mesh(nullptr, nullptr, &loops);
    mesh.resize(200, 200);
    // The mesh joins the driver when shown and not when built, so hidden pages cost no ticks.
    QCOMPARE(loops.count(), 0);
    mesh.show();
    QCOMPARE(loops.count(), 1);
    now += 400;
    loops.tick();
    // 400 ms moved the value by 0.04, so a full run from 0 to 1 takes ten seconds.
    QCOMPARE(mesh.value(), 0.04);
    policy.setEffectsEnabled(false);
    QVERIFY(!loops.isRunning());
    policy.setEffectsEnabled(true);
    // A long gap must not make the mesh jump: after 100 seconds it may advance by 0.05 at most,
    // from 0.04 to 0.09, which is half a second's worth.
    now += 100000;
    loops.tick();
    QVERIFY(mesh.value() <= 0.09 + 1e-9);
    // Hidden, it leaves the driver.
    mesh.hide();
    QCOMPARE(loops.count(), 0);
    QVERIFY(!loops.isRunning());
}

void TestWidgets::animatedCardWithoutTap()
{
    MotionPolicy policy;
    qint64 now = 0;
    DecorativeLoops loops(policy, [&now] { return now; });
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* edit = new QLabel(QStringLiteral("x"));
    // The empty action makes this card a plain surface: it takes no focus and does not react to a
    // press.
    auto* card = new AnimatedCard(new QLabel(QStringLiteral("plan")), {}, QMargins(20, 20, 20, 20), nullptr, &loops);
    layout->addWidget(edit);
    layout->addWidget(card);
    root.show();
    QCOMPARE(card->focusPolicy(), Qt::NoFocus);
    QTest::mousePress(card, Qt::LeftButton);
    QVERIFY(!card->pressed());
    QTest::mouseRelease(card, Qt::LeftButton);
    QCOMPARE(card->scale(), 1.0);
    // It still breathes: back and forth on the driver.
    QVERIFY(loops.isRegistered(card->breathingController()));
    // Five steps of 400 ms make 2000 ms and bring the value to 0.8, so one way takes 2500 ms.
    for (int i = 0; i < 5; ++i) {
        now += 400;
        loops.tick();
    }
    QCOMPARE(card->breathingController()->value(), 0.8);
    // The next 1500 ms are worth 0.6: 0.2 takes the value up to 1.0, and the remaining 0.4 brings
    // it back down to 0.6.
    for (int i = 0; i < 3; ++i) {
        now += 500;
        loops.tick();
    }
    QCOMPARE(card->breathingController()->value(), 0.6);
}

void TestWidgets::animatedCardKeyboardActivationDoesNotScale()
{
    ShownCard shown;
    AnimatedCard* card = shown.card;
    // A widget only gets keyboard focus in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&shown.root));
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    QCOMPARE(shown.taps, 1);
    QVERIFY(!card->pressed());
    // A key press runs the action directly; the scaling belongs to the pointer alone.
    QCOMPARE(card->scale(), 1.0);
    // The test began in pointer mode, so the card must also come to show its focus once the
    // keyboard is used.
    QVERIFY(card->highlighted());
}

void TestWidgets::animatedCardPressScalesThenRuns()
{
    ShownCard shown;
    AnimatedCard* card = shown.card;
    QTest::mousePress(card, Qt::LeftButton);
    QVERIFY(card->pressed());
    // The scale is animated, so the test waits for the end value. The action must not have run by
    // then, since it belongs to the release.
    QTRY_COMPARE(card->scale(), 1.02);
    QCOMPARE(shown.taps, 0);
    QTest::mouseRelease(card, Qt::LeftButton);
    // The action runs with the release itself, without waiting for the card to shrink back.
    QCOMPARE(shown.taps, 1);
    QVERIFY(!card->pressed());
    QTRY_COMPARE(card->scale(), 1.0);
}

// What the window shows now, read from its backing store.
static QImage onScreen(QWidget& window)
{
    // Grabs what is already on show. QWidget::grab would render the widgets anew and so hide any
    // area that a partial repaint had missed.
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

void TestWidgets::breathingRepaintsLeaveTheScreenAsAFullPaint_data()
{
    QTest::addColumn<bool>("pressed");
    QTest::newRow("resting") << false;
    // A pressed card is drawn scaled up, so the area that its breath has to repaint is larger too.
    QTest::newRow("pressed") << true;
}

void TestWidgets::breathingRepaintsLeaveTheScreenAsAFullPaint()
{
    // Two cards close enough for their glows to overlap, over a patterned page: each breath step
    // repaints only part of the window, and that part must bring it to what a full paint shows.
    QFETCH(bool, pressed);
    MotionPolicy policy;
    // The clock stands still, so the breath changes only through the setValue calls below.
    DecorativeLoops loops(policy, [] { return qint64(0); });
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    // A small uneven tile makes nearly every spot of the page differ from its neighbours, so
    // background drawn in the wrong place is noticed. The largest channel values are 240 and 200,
    // within the range of a byte.
    QImage pattern(7, 5, QImage::Format_RGB32);
    for (int y = 0; y < pattern.height(); ++y)
        for (int x = 0; x < pattern.width(); ++x)
            pattern.setPixel(x, y, qRgb(40 * x, 50 * y, 90));
    pal.setBrush(QPalette::Window, QBrush(pattern));
    window.setPalette(pal);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(0);
    QList<AnimatedCard*> cards;
    for (int i = 0; i < 2; ++i) {
        cards << new AnimatedCard(
            new QLabel(QStringLiteral("plan %1").arg(i)), [] {}, QMargins(20, 20, 20, 20), nullptr, &loops);
        layout->addWidget(cards.last());
    }
    window.resize(360, 300);
    window.show();
    // Nothing can be read from the screen before the window has been exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (pressed) {
        QTest::mousePress(cards[0], Qt::LeftButton);
        // Waits until the scaling is over; otherwise the card could change between the two
        // pictures and spoil the comparison.
        QTRY_COMPARE(cards[0]->scale(), 1.02);
    }
    settle();
    // Small steps (some change nothing on screen), large ones, both ways.
    const qreal values[] = {0.0, 0.01, 0.02, 0.05, 0.3, 0.31, 0.6, 1.0, 0.99, 0.7, 0.2, 0.0};
    for (qreal v : values) {
        for (AnimatedCard* card : cards)
            card->breathingController()->setValue(v);
        // Lets the updates asked for by the new breath value be painted, and only those.
        settle();
        const QImage partial = onScreen(window);
        // Paints the whole window at once, which gives the reference for the picture taken just
        // before.
        window.repaint();
        const QImage full = onScreen(window);
        // A partly clipped paint may round a scaled picture's edge a level apart; a part left
        // out shows as many pixels, most of them several levels off.
        int off = 0, farOff = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x) {
                const QRgb a = partial.pixel(x, y), b = full.pixel(x, y);
                // The largest difference among the three channels counts: (10, 20, 30) against
                // (11, 20, 30) is one step and adds to off but not to farOff.
                const int step
                    = qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
                off += step > 0;
                farOff += step > 1;
            }
        QVERIFY2(off <= 16 && farOff == 0,
            qPrintable(
                QStringLiteral("breath %1: %2 pixels off, %3 by more than a level").arg(v).arg(off).arg(farOff)));
    }
    if (pressed)
        QTest::mouseRelease(cards[0], Qt::LeftButton);
}

void TestWidgets::glowButtonBusyShowsOnlyTheLoader()
{
    GlowButton a(
        QStringLiteral("立即购买"), [] {}, AppIcon::shoppingCartCheckout);
    GlowButton b(QStringLiteral("Something else entirely"), [] {});
    // Both get the same size, since images of different sizes would never compare equal.
    b.resize(a.sizeHint());
    a.resize(a.sizeHint());
    // The two must differ at first, or their being equal when busy would prove nothing.
    QVERIFY(tst::renderTransparent(&a) != tst::renderTransparent(&b));
    a.setBusy(true);
    b.setBusy(true);
    // With label and icon hidden, only the loader is left, and that looks the same in both.
    QCOMPARE(tst::renderTransparent(&a), tst::renderTransparent(&b));
    // Busy alone keeps the action.
    QVERIFY(a.hasAction());
}

void TestWidgets::glowButtonWithoutActionFades()
{
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    // Without an action the button is disabled: it fades to half opacity and cannot take the
    // focus.
    auto* button = new GlowButton(QStringLiteral("支付"));
    layout->addWidget(button);
    root.show();
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QTRY_COMPARE(button->fadeOpacity(), 0.5);
    button->setOnPressed([] {});
    // Gaining an action must fade the button back in and not switch it at once, so an animation is
    // already under way here.
    QVERIFY(button->isAnimating());
    QTRY_COMPARE(button->fadeOpacity(), 1.0);
    QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
}

void TestWidgets::sectionHeaderAction_data()
{
    QTest::addColumn<bool>("label");
    QTest::addColumn<bool>("action");
    // The label decides whether there is a button at all; the action decides whether that button
    // does anything.
    QTest::newRow("title alone, even with an action") << false << true;
    QTest::newRow("label and action") << true << true;
    QTest::newRow("label without action: disabled") << true << false;
}

void TestWidgets::sectionHeaderAction()
{
    QFETCH(bool, label);
    QFETCH(bool, action);
    int runs = 0;
    SectionHeader header(QStringLiteral("选择方案"), label ? std::optional(QStringLiteral("刷新")) : std::nullopt,
        action ? std::function<void()>([&] { ++runs; }) : std::function<void()>());
    header.show();
    QCOMPARE(header.titleLabel()->text(), QStringLiteral("选择方案"));
    QCOMPARE(header.actionButton() != nullptr, label);
    // Searches the children as well, so a button that exists but is not returned by the accessor
    // would also be found.
    QCOMPARE(header.findChildren<TextButton*>().size(), label ? 1 : 0);
    if (label) {
        QTest::mouseClick(header.actionButton(), Qt::LeftButton);
        // A click on the button without an action must leave the count at 0.
        QCOMPARE(runs, action ? 1 : 0);
        QCOMPARE(header.actionButton()->hasAction(), action);
    }
}

void TestWidgets::staggeredListDelays()
{
    QList<QWidget*> rows;
    for (int i = 0; i < 10; ++i)
        rows << new QLabel(QString::number(i));
    StaggeredList list(rows);
    QCOMPARE(list.count(), 10);
    QCOMPARE(list.startOf(0), 0ms);
    // Rows start 100 ms apart, so the tenth, at index 9, starts after 9 × 100 = 900 ms.
    QCOMPARE(list.startOf(9), 900ms);
    QCOMPARE(list.entry(9)->child(), rows[9]);
    // The list has not been shown, so even the row without a delay is still waiting.
    QCOMPARE(list.entry(0)->phase(), FadeInWidget::Phase::waiting);
}

void TestWidgets::fadeInRemovedDuringDelayStartsNothing()
{
    auto* child = new QLabel(QStringLiteral("x"));
    QPointer<QLabel> guard(child);
    auto* fade = new FadeInWidget(child, 50ms, 300ms);
    fade->show();
    // Deleted during the 50 ms delay, before the animation has begun; the child belongs to it and
    // must go too.
    delete fade;
    QVERIFY(guard.isNull());
    // Outlasts the delay, so a start that was still pending would run now, on a widget that no
    // longer exists.
    tst::spin(120);
}

void TestWidgets::fadeInRunsOnceThenShowsTheChild()
{
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* child = new QLabel(QStringLiteral("hello"));
    auto* fade = new FadeInWidget(child, 10ms, 100ms, QEasingCurve::OutCubic, {0, 0.5});
    layout->addWidget(fade);
    root.show();
    // The child itself stays hidden until the run is over.
    QVERIFY(!child->isVisible());
    // The wrapper already asks for the child's size while waiting, so the layout does not shift
    // when the child appears.
    QCOMPARE(fade->sizeHint(), child->sizeHint());
    QTRY_COMPARE(fade->phase(), FadeInWidget::Phase::shown);
    QVERIFY(child->isVisible());
    QCOMPARE(child->geometry(), fade->rect());
    // Showing the page again must not replay the entrance: the phase is still shown right after.
    root.hide();
    root.show();
    QCOMPARE(fade->phase(), FadeInWidget::Phase::shown);
}

void TestWidgets::fadeInMovesSeeThroughContentOverWhatLiesBehind()
{
    // A see-through header over a page's backdrop: while it enters, the backdrop shows around it.
    QWidget root;
    root.resize(200, 100);
    root.setAutoFillBackground(true);
    QPalette backdrop = root.palette();
    backdrop.setColor(QPalette::Window, QColor(0, 200, 0));
    root.setPalette(backdrop);
    auto* layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    // The header has a black window colour but does not fill its background, so that black must
    // never appear on the page.
    auto* header = new QWidget;
    QPalette own = header->palette();
    own.setColor(QPalette::Window, QColor(0, 0, 0));
    header->setPalette(own);
    auto* mark = new QWidget(header);
    mark->setAutoFillBackground(true);
    QPalette red = mark->palette();
    red.setColor(QPalette::Window, QColor(220, 0, 0));
    mark->setPalette(red);
    mark->setGeometry(0, 0, 20, 20);
    // The long delay keeps the entrance from starting by itself, so the progress set below stays
    // put; the zero offset keeps the mark in its place.
    auto* fade = new FadeInWidget(header, 10s, 800ms, QEasingCurve::Linear, {0, 0});
    layout->addWidget(fade);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    fade->setProgressForTesting(0.99);
    // The pixel at (150, 60) lies well outside the 20 by 20 mark and must show the page's green
    // unchanged, while (10, 10) lies inside the mark and must be mostly red.
    const QImage shot = root.grab().toImage();
    // Beside the mark only the backdrop: no band in the header's own window colour.
    QCOMPARE(QColor(shot.pixel(150, 60)).green(), 200);
    QCOMPARE(QColor(shot.pixel(150, 60)).red(), 0);
    // The mark's own fill moves with it.
    QVERIFY(QColor(shot.pixel(10, 10)).red() > 150);
}

void TestWidgets::headerAndVersion_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("tagline");
    QTest::addColumn<QString>("version");
    QTest::newRow("zh") << "zh"
                        << "曜禾云加速 · 溪棠专版"
                        << "安全网络连接"
                        << "曜禾云加速 · 溪棠专版 v1.0.1";
    QTest::newRow("en") << "en"
                        << "Quorvi Cloud · Lumeno Edition"
                        << "Secure network connection"
                        << "Quorvi Cloud · Lumeno Edition v1.0.1";
}

void TestWidgets::headerAndVersion()
{
    QFETCH(QString, code);
    QFETCH(QString, title);
    QFETCH(QString, tagline);
    QFETCH(QString, version);
    // Starts the root again with a version source of the test's own, so the footer does not depend
    // on the build's version.
    tst::TempFolders::current().restartRoot(
        AppRoot::Provided {.versionSource = []() -> QCoro::Task<QString> { co_return QStringLiteral("1.0.1"); }});
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* header = new AppHeader;
    auto* footer = new AppVersionText;
    layout->addWidget(header);
    layout->addWidget(footer);
    root.show();
    // The language changes after the widgets were built, so they have to retranslate texts they
    // already show.
    tst::await(LocaleController::setCode(code));
    settle();
    QCOMPARE(header->title(), title);
    QCOMPARE(header->tagline(), tagline);
    QCOMPARE(footer->text(), version);
    // Plain text keeps Qt from reading markup into the name or the version.
    QCOMPARE(footer->textFormat(), Qt::PlainText);
}

void TestWidgets::versionLookupIsShared()
{
    int lookups = 0;
    // Shared between the test and the lookup, so the timer lives for as long as either still holds
    // it.
    auto release = std::make_shared<QTimer>();
    release->setSingleShot(true);
    tst::TempFolders::current().restartRoot(
        AppRoot::Provided {.versionSource = [&lookups, release]() -> QCoro::Task<QString> {
            ++lookups;
            // Holds the answer back for 30 ms, which leaves time to see the text without a
            // version.
            release->start(30);
            co_await qCoro(release.get(), &QTimer::timeout);
            co_return QStringLiteral("1.0.1");
        }});
    AppVersionText first;
    AppVersionText second;
    // Before the version arrives: the product name alone.
    QCOMPARE(first.text(), QStringLiteral("曜禾云加速 · 溪棠专版"));
    QTRY_COMPARE(first.text(), QStringLiteral("曜禾云加速 · 溪棠专版 v1.0.1"));
    QCOMPARE(second.text(), first.text());
    // Built after the answer has arrived, so it shows the version at once, without waiting or
    // asking again.
    AppVersionText third;
    QCOMPARE(third.text(), first.text());
    // Three widgets, two of them built before the answer came, together caused a single lookup.
    QCOMPARE(lookups, 1);
    // An empty version name leaves the name alone.
    tst::TempFolders::current().restartRoot(
        AppRoot::Provided {.versionSource = []() -> QCoro::Task<QString> { co_return QString(); }});
    // The restarted root has forgotten the earlier version, so this widget shows what the new
    // source gives.
    AppVersionText fourth;
    settle();
    QCOMPARE(fourth.text(), QStringLiteral("曜禾云加速 · 溪棠专版"));
    // By default the version comes from the application's own version name.
    tst::TempFolders::current().restartRoot(AppRoot::Provided {});
    AppVersionText fifth;
    QTRY_COMPARE(fifth.text(), QStringLiteral("曜禾云加速 · 溪棠专版 v1.0.1"));
}

void TestWidgets::bannerButtons_data()
{
    QTest::addColumn<bool>("close");
    QTest::newRow("关闭") << true;
    QTest::newRow("保持") << false;
}

void TestWidgets::bannerButtons()
{
    QFETCH(bool, close);
    MotionPolicy policy;
    // The factory below hands this pointer over to the watchdog, which then owns it; the factory
    // must therefore run only once.
    auto* sampler = new tst::BusyCpuSampler;
    qint64 now = 0;
    CpuWatchdog dog(
        policy, [sampler] { return std::unique_ptr<CpuTimeSampler>(sampler); }, 1, [&now] { return now; });
    auto* page = new QLabel(QStringLiteral("page"));
    CpuWatchdogBanner banner(page, dog, policy);
    banner.resize(800, 600);
    banner.show();
    // The card stays hidden until the watchdog reports a load, and the page has the full area
    // meanwhile.
    QVERIFY(!banner.card()->isVisible());
    QCOMPARE(page->geometry(), banner.rect());
    dog.start();
    // Four samples, 10 seconds apart on the test's clock and taken from a busy sampler, are enough
    // to raise the alarm.
    for (int i = 0; i < 4; ++i) {
        dog.sample();
        now += 10'000;
    }
    QVERIFY(dog.highCpu());
    QVERIFY(banner.card()->isVisible());
    QVERIFY(banner.card()->width() <= 560);
    // QRect::bottom is the last row inside the rectangle, so a gap of 24 below the card puts it at
    // 575.
    QCOMPARE(banner.card()->geometry().bottom(), 600 - 24 - 1);
    QCOMPARE(banner.closeButton()->label(), QStringLiteral("关闭"));
    // Both answers are drawn in the text button's gold; only "关闭" is bold.
    QCOMPARE(banner.closeButton()->colour(), Theme::gold);
    QCOMPARE(banner.keepButton()->colour(), Theme::gold);
    QTest::mouseClick(close ? banner.closeButton() : banner.keepButton(), Qt::LeftButton);
    QVERIFY(!banner.card()->isVisible());
    // Either answer dismisses the warning; only closing also turns the effects off.
    QVERIFY(dog.isDismissed());
    QCOMPARE(policy.effectsEnabled(), !close);
    const auto stored = Preferences::instance().getBool(QStringLiteral("motion_effects_enabled"));
    // Closing stores false, while keeping writes nothing, so the preference stays absent and does
    // not become true.
    QVERIFY2(close ? stored == std::optional<bool>(false) : !stored.has_value(),
        qPrintable(stored ? QString::number(*stored) : QStringLiteral("none")));
    // English labels through the table.
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    settle();
    // The card is hidden by now, yet its texts must still follow the language.
    QCOMPARE(banner.closeButton()->label(), QStringLiteral("Close"));
    QCOMPARE(banner.keepButton()->label(), QStringLiteral("Keep"));
    QCOMPARE(banner.text(), QStringLiteral("High animation load detected. Turn off motion effects?"));
}

void TestWidgets::languagePickerStoresAndRetranslates()
{
    QWidget window;
    window.resize(600, 500);
    auto* layout = new QVBoxLayout(&window);
    auto* row = new LanguageRow;
    auto* footer = new AppVersionText;
    layout->addWidget(row);
    layout->addWidget(footer);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(row->currentLabel(), QStringLiteral("跟随系统"));
    QCOMPARE(row->focusPolicy(), Qt::StrongFocus);

    QTest::mouseClick(row, Qt::LeftButton);
    // Found from the window itself, since the picker opens its dialog in the host of the window
    // that the row belongs to.
    OverlayHost* host = OverlayHost::of(&window);
    QCOMPARE(host->count(), 1);
    QWidget* dialog = host->topContent();
    QCOMPARE(dialog->objectName(), QStringLiteral("language-dialog"));
    // The options are found by object name, because their labels change with the language.
    auto* system = dialog->findChild<TvTap*>(QStringLiteral("language-option-system"));
    auto* en = dialog->findChild<TvTap*>(QStringLiteral("language-option-en"));
    QVERIFY(system && en && dialog->findChild<TvTap*>(QStringLiteral("language-option-zh")));
    // The selected option (follow the system) has the focus.
    QTRY_VERIFY(system->hasFocus());

    QTest::mouseClick(en, Qt::LeftButton);
    settle();
    // Choosing an option closes the dialog without a further button.
    QCOMPARE(host->count(), 0);
    QCOMPARE(Preferences::instance().getString(QStringLiteral("app_locale_code")), std::optional(QStringLiteral("en")));
    QCOMPARE(row->currentLabel(), QStringLiteral("English"));
    QVERIFY(footer->text().startsWith(QStringLiteral("Quorvi Cloud · Lumeno Edition")));
    // The label for following the system is translated, whereas a language is always named in its
    // own words, as the next line shows.
    QCOMPARE(LanguageRow::labelFor(QString()), QStringLiteral("Follow system"));
    QCOMPARE(LanguageRow::labelFor(QStringLiteral("zh")), QStringLiteral("简体中文"));
    // A code without an option of its own is shown as following the system.
    QCOMPARE(LanguageRow::labelFor(QStringLiteral("fr")), QStringLiteral("Follow system"));
}

void TestWidgets::languagePickerReselectAndTapBeside()
{
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    QWidget window;
    window.resize(600, 500);
    auto* layout = new QVBoxLayout(&window);
    auto* row = new LanguageRow;
    layout->addWidget(row);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    OverlayHost* host = OverlayHost::of(&window);

    // A tap beside the dialog keeps the choice.
    auto t = showLanguagePicker(row);
    QCOMPARE(host->count(), 1);
    // The barrier covers the window around the dialog, and the point (3, 3) is in its corner, away
    // from the dialog in the middle.
    QTest::mouseClick(host->topBarrier(), Qt::LeftButton, {}, QPoint(3, 3));
    // The picker's task ends when the dialog is gone, so the code is read only after that.
    tst::await(std::move(t));
    QCOMPARE(LocaleController::code(), QStringLiteral("zh"));

    // Choosing the selected option again stores it, rebuilds and closes.
    Preferences::instance().remove(QStringLiteral("app_locale_code"));
    auto t2 = showLanguagePicker(row);
    auto* zh = host->topContent()->findChild<TvTap*>(QStringLiteral("language-option-zh"));
    // The option already in use gets the focus when the picker opens, so the space key below
    // confirms it.
    QTRY_VERIFY(zh->hasFocus());
    QTest::keyClick(zh, Qt::Key_Space);
    tst::await(std::move(t2));
    QCOMPARE(host->count(), 0);
    // The key was removed before the picker opened, so a value here proves that the choice was
    // written again.
    QCOMPARE(Preferences::instance().getString(QStringLiteral("app_locale_code")), std::optional(QStringLiteral("zh")));
    QCOMPARE(row->currentLabel(), QStringLiteral("简体中文"));
}

void TestWidgets::splashTable_data()
{
    QTest::addColumn<qreal>("v");
    QTest::addColumn<int>("status");
    QTest::addColumn<qreal>("logo");
    QTest::addColumn<qreal>("texts");
    QTest::newRow("start: nothing shows") << 0.0 << 0 << 0.0 << 0.0;
    // The logo eases over 0 to 0.35 and is done by now. The texts ease over 0.25 to 0.6: 0.25 /
    // 0.35 is about 0.714 of the way, which the cubic curve turns into about 0.977.
    QTest::newRow("middle") << 0.5 << 1 << 1.0 << 1.0 - std::pow(1.0 - (0.25 / 0.35), 3.0);
    QTest::newRow("ready from 0.85") << 0.85 << 2 << 1.0 << 1.0;
    QTest::newRow("end") << 1.0 << 2 << 1.0 << 1.0;
    // The status changes at 0.4 exactly, so it is still the first one here; the texts are at about
    // 0.426 of their way, eased to about 0.811.
    QTest::newRow("just before 0.4") << 0.399 << 0 << 1.0 << 1.0 - std::pow(1.0 - (0.149 / 0.35), 3.0);
}

void TestWidgets::splashTable()
{
    QFETCH(qreal, v);
    QFETCH(int, status);
    QFETCH(qreal, logo);
    QFETCH(qreal, texts);
    QCOMPARE(SplashV15::statusIndex(v), status);
    // A fixed margin is used because QCOMPARE's tolerance for doubles is relative and leaves no
    // room around an expected 0.
    QVERIFY(qAbs(SplashV15::ease(v, 0, 0.35) - logo) < 1e-9);
    QVERIFY(qAbs(SplashV15::ease(v, 0.25, 0.6) - texts) < 1e-9);
    QCOMPARE(SplashV15::statusText(0), QStringLiteral("正在初始化…"));
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    // The text is looked up at the call, so it is English right after the switch, with no widget
    // to update.
    QCOMPARE(SplashV15::statusText(1), QStringLiteral("Checking sign-in status…"));
    QCOMPARE(SplashV15::statusText(2), QStringLiteral("Ready"));
}

void TestWidgets::splashRestsAfterItsRun()
{
    SplashV15 splash;
    splash.resize(500, 900);
    QVERIFY(!splash.isAnimating()); // not before it shows
    splash.show();
    QVERIFY(splash.isAnimating());
    // QTRY_VERIFY gives up after five seconds by default; the splash gets six to finish its run.
    QTRY_VERIFY_WITH_TIMEOUT(!splash.isAnimating(), 6000);
    QCOMPARE(splash.progress(), 1.0);
    // A timer left among its children could go on waking the program after the splash has come to
    // rest.
    QVERIFY(splash.findChildren<QTimer*>().isEmpty());
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
