// Renders every component of the UI kit in each of its states, in Chinese and in English, to PNG
// files under the build's gallery folder, and the splash page at three moments of its run.

#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "platform/folders.h"
#include "support/busy_cpu_sampler.h"
#include "support/gallery.h"
#include "support/test_helpers.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/focus_highlight.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/tv_field.h"
#include "ui/kit/tv_tap.h"
#include "ui/motion/cpu_watchdog.h"
#include "ui/motion/loop_controller.h"
#include "ui/motion/motion_policy.h"
#include "ui/screens/splash/splash_v15.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/animated_card.h"
#include "ui/widgets/animated_mesh_background.h"
#include "ui/widgets/app_header.h"
#include "ui/widgets/app_version_text.h"
#include "ui/widgets/brand_background.h"
#include "ui/widgets/cpu_watchdog_banner.h"
#include "ui/widgets/fade_in_widget.h"
#include "ui/widgets/glow_button.h"
#include "ui/widgets/gradient_card.h"
#include "ui/widgets/language_row.h"
#include "ui/widgets/section_header.h"
#include "ui/widgets/staggered_list.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/velor_loader.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

using tst::Gallery;
using tst::sample;
using tst::sampleText;

// The slots share one gallery object and run in a fixed order: initTestCase first, cleanupTestCase
// last. A picture is a record to look at; the checks in between mostly make sure that a component
// has reached the wanted state before it is shot.
class TestKitGallery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void gallery_data();
    void gallery();
    void splashMoments_data();
    void splashMoments();
    void cleanupTestCase();

private:
    // Created in initTestCase and released in cleanupTestCase, so it is valid in every test slot
    // and data row between them.
    std::unique_ptr<Gallery> gallery_;
};

void TestKitGallery::initTestCase()
{
    gallery_ = std::make_unique<Gallery>(QStringLiteral(QUORVI_GALLERY_DIR));
    // A failure here stops the run before any picture is made, since Qt Test skips the test
    // functions when initTestCase fails. Without the font, the icons in the pictures would be
    // worthless.
    QVERIFY2(AppIcons::available(), "the icon font is missing from the data folder");
    // The version comes from a fixed source, so the version text in the pictures does not change
    // with the build.
    tst::TempFolders::current().restartRoot(
        AppRoot::Provided {.versionSource = []() -> QCoro::Task<QString> { co_return QStringLiteral("1.0.1"); }});
}

void TestKitGallery::cleanupTestCase()
{
    gallery_.reset();
}

void TestKitGallery::gallery_data()
{
    Gallery::addLanguageRows();
}

// Runs once for each language row, and the blocks follow one another in a single function. A check
// that fails ends the row there, and the pictures after it are not made for that language.
void TestKitGallery::gallery()
{
    QFETCH(QString, code);
    Gallery::setLanguage(code);
    // The highlight mode is shared by the whole program. A block that switches it to keyboard has
    // to switch it back to pointer, or later pictures would show focus rings where they should
    // not.
    FocusHighlight& highlight = FocusHighlight::instance();

    // Theme: palette and type styles.
    {
        auto* sheet = new QWidget;
        auto* col = new QVBoxLayout(sheet);
        const AppTheme& t = AppTheme::dark();
        const struct {
            AppTheme::TextStyle style;
            const char* label;
        } styles[] = {{AppTheme::TextStyle::displayLarge, "displayLarge"},
            {AppTheme::TextStyle::displayMedium, "displayMedium"}, {AppTheme::TextStyle::titleMedium, "titleMedium"},
            {AppTheme::TextStyle::appBarTitle, "appBarTitle"}, {AppTheme::TextStyle::bodyLarge, "bodyLarge"},
            {AppTheme::TextStyle::bodyMedium, "bodyMedium"}};
        // Each line begins with the name of its style, so the picture can be read without the code
        // beside it.
        for (const auto& s : styles) {
            auto* l = new QLabel(
                QString::fromLatin1(s.label) + QStringLiteral("  ") + sample("极速安全 稳定连接", "Fast secure link"));
            l->setFont(t.font(s.style));
            l->setStyleSheet(QStringLiteral("color: %1;").arg(t.colour(s.style).name()));
            col->addWidget(l);
        }
        auto* swatches = new QWidget;
        auto* row = new QHBoxLayout(swatches);
        for (const QColor& c : {Theme::gold, Theme::darkGold, Theme::lightGold, Theme::surface, Theme::deep,
                 Theme::outline, Theme::text, Theme::muted, Theme::error}) {
            auto* sw = new QLabel;
            sw->setFixedSize(48, 32);
            sw->setStyleSheet(
                QStringLiteral("background: %1; border: 1px solid #3a3020; border-radius: 6px;").arg(c.name()));
            row->addWidget(sw);
        }
        col->addWidget(swatches);
        auto* icons = new QWidget;
        auto* irow = new QHBoxLayout(icons);
        for (AppIcon i : {AppIcon::tune, AppIcon::language, AppIcon::chevronRight, AppIcon::powerSettingsNew,
                 AppIcon::hub, AppIcon::speed, AppIcon::cardGiftcard, AppIcon::accountCircle, AppIcon::campaign,
                 AppIcon::ondemandVideo, AppIcon::refresh, AppIcon::shield, AppIcon::lock, AppIcon::tv,
                 AppIcon::checkCircle, AppIcon::localFireDepartment}) {
            auto* il = new QLabel;
            il->setPixmap(AppIcons::pixmap(i, 26, Theme::gold, 2.0));
            irow->addWidget(il);
        }
        col->addWidget(icons);
        gallery_->shoot(QStringLiteral("theme"), sheet);
    }

    // Focus targets: rest, keyboard focus (gold ring), light ring.
    for (int state = 0; state < 3; ++state) {
        // A new target and a new stage for each state, so focus or ring settings cannot carry over
        // from the picture before. The layout makes the target a child of the stage, which
        // destroys it at the end of the round.
        auto* tap = new TvTap(sampleText(sample("节点管理", "Nodes"), 16), nullptr);
        tap->child()->setContentsMargins(18, 12, 18, 12);
        tap->setOnTap([] {});
        tap->setBorderRadius(14);
        tap->setLightRing(state == 2);
        QWidget stage;
        auto* l = new QVBoxLayout(&stage);
        l->setContentsMargins(24, 24, 24, 24);
        l->addWidget(tap);
        stage.resize(260, 110);
        stage.show();
        if (state > 0) {
            // The window has to be active first: in Qt a widget in an inactive window does not
            // receive keyboard focus, and the ring would be missing from the picture.
            QVERIFY(QTest::qWaitForWindowActive(&stage));
            highlight.setMode(FocusHighlight::Mode::keyboard);
            tap->setFocus(Qt::TabFocusReason);
        }
        // Indexed by the state, so the order of the names must match the cases above: 0 rest, 1
        // focused, 2 focused with the light ring.
        const char* names[] = {"tvtap-rest", "tvtap-focused", "tvtap-focused-light"};
        gallery_->shootWindow(QString::fromLatin1(names[state]), &stage);
        highlight.setMode(FocusHighlight::Mode::pointer);
    }

    // Fields: empty, focused, filled with an icon.
    for (int state = 0; state < 3; ++state) {
        QWidget stage;
        auto* l = new QVBoxLayout(&stage);
        l->setContentsMargins(24, 24, 24, 24);
        auto* field = new TvField;
        field->setLabel(sample("邮箱地址", "Email address"));
        if (state == 2) {
            field->setLeadingIcon(AppIcon::email);
            field->input()->setText(QStringLiteral("user@quorvi.cloud"));
        }
        l->addWidget(field);
        // The stage can hold the focus itself, so the field shows unfocused when it should.
        stage.setFocusPolicy(Qt::StrongFocus);
        stage.resize(360, 110);
        stage.show();
        QVERIFY(QTest::qWaitForWindowActive(&stage));
        // Focus is set explicitly in both cases. When a window becomes active, Qt may give the
        // focus to a child by itself, and the empty and filled fields would then look focused.
        if (state == 1)
            field->input()->setFocus();
        else
            stage.setFocus();
        // Only state 1 may have the focus. Checking it here stops a wrong picture from being saved
        // under the right name.
        QCOMPARE(field->input()->hasFocus(), state == 1);
        const char* names[] = {"tvfield-empty", "tvfield-focused", "tvfield-filled"};
        gallery_->shootWindow(QString::fromLatin1(names[state]), &stage);
    }

    // Buttons.
    {
        auto* row = new QWidget;
        auto* l = new QHBoxLayout(row);
        auto* live = new TextButton(sample("刷新", "Refresh"));
        live->setAction([] {});
        auto* bold = new TextButton(sample("关闭", "Close"));
        bold->setBold(true);
        bold->setAction([] {});
        // No action is set on this one, and that is what makes it the disabled button of the
        // picture; the other two get an empty action just to be enabled.
        auto* dead = new TextButton(sample("保持", "Keep"));
        l->addWidget(live);
        l->addWidget(bold);
        l->addWidget(dead);
        gallery_->shoot(QStringLiteral("textbutton-enabled-bold-disabled"), row);
    }
    {
        auto* b = new GlowButton(
            sample("立即购买", "Buy now"), [] {}, AppIcon::shoppingCartCheckout);
        gallery_->shoot(QStringLiteral("glowbutton-enabled"), b);
        auto* busy = new GlowButton(
            sample("立即购买", "Buy now"), [] {}, AppIcon::shoppingCartCheckout);
        // Busy is a state of its own: the button keeps its action and differs from the enabled one
        // only by this call.
        busy->setBusy(true);
        gallery_->shoot(QStringLiteral("glowbutton-busy"), busy);
        // An empty function in place of the action gives the disabled look, whereas the empty
        // lambda used above counts as an action.
        auto* off = new GlowButton(sample("立即购买", "Buy now"), {}, AppIcon::shoppingCartCheckout);
        gallery_->shoot(QStringLiteral("glowbutton-disabled"), off);
    }

    // Loaders.
    {
        auto* row = new QWidget;
        auto* l = new QHBoxLayout(row);
        l->addWidget(new VelorLoader(48));
        l->addWidget(new VelorLoader(72));
        l->addWidget(new VelorLoader(24, QColor(Qt::white)));
        gallery_->shoot(QStringLiteral("loader-sizes"), row);
        // No colour is given, so the loader uses its own; the last argument turns on the tips.
        auto* tips = new VelorLoader(80, std::nullopt, true);
        gallery_->shoot(QStringLiteral("loader-tips"), tips);
    }

    // Cards: rest, breathing at its peak, pressed, keyboard focus; gradient cards.
    for (int state = 0; state < 4; ++state) {
        QWidget stage;
        auto* l = new QVBoxLayout(&stage);
        l->setContentsMargins(24, 24, 24, 24);
        auto* body = new QWidget;
        auto* bl = new QVBoxLayout(body);
        bl->addWidget(sampleText(sample("季度套餐", "Quarterly plan"), 18));
        bl->addWidget(sampleText(sample("每月 200 GB · 不限设备", "200 GB a month · any device"), 13, Theme::muted));
        auto* card = new AnimatedCard(body, [] {});
        l->addWidget(card);
        stage.resize(380, 170);
        stage.show();
        // Lets the card come to rest before its state is changed, so that the four pictures start
        // from the same point.
        Gallery::settle();
        // The breathing value is set by hand to its highest point, 1.0, so the picture does not
        // depend on when the loop would get there.
        if (state == 1)
            card->breathingController()->setValue(1.0);
        if (state == 2) {
            // The button is held down during the shot, and the picture waits until the scale has
            // grown to 1.02. The release comes only after the shot, as releasing earlier would end
            // the pressed look.
            QTest::mousePress(card, Qt::LeftButton);
            QTRY_COMPARE(card->scale(), 1.02);
        }
        if (state == 3) {
            QVERIFY(QTest::qWaitForWindowActive(&stage));
            highlight.setMode(FocusHighlight::Mode::keyboard);
            card->setFocus(Qt::TabFocusReason);
        }
        const char* names[]
            = {"animatedcard-rest", "animatedcard-breath", "animatedcard-pressed", "animatedcard-focused"};
        gallery_->shootWindow(QString::fromLatin1(names[state]), &stage);
        if (state == 2)
            QTest::mouseRelease(card, Qt::LeftButton);
        highlight.setMode(FocusHighlight::Mode::pointer);
    }
    {
        auto* plain = new GradientCard(sampleText(sample("登录以继续", "Sign in to continue"), 16));
        gallery_->shoot(QStringLiteral("gradientcard-default"), plain, QSize(360, 140));
        auto* goldBorder = new GradientCard(sampleText(sample("已连接 · 香港 01", "Connected · Hong Kong 01"), 16),
            QMargins(20, 20, 20, 20), 20, 0.6, Theme::withOpacity(Theme::gold, 0.6));
        gallery_->shoot(QStringLiteral("gradientcard-gold"), goldBorder, QSize(360, 140));
    }

    // Section headers.
    {
        auto* col = new QWidget;
        auto* l = new QVBoxLayout(col);
        // The three headers cover the cases in the picture's name: a label with an action, no
        // label at all, and in the last a label without an action, which is shown disabled.
        l->addWidget(new SectionHeader(sample("选择方案", "Choose Plan"), sample("刷新", "Refresh"), [] {}));
        l->addWidget(new SectionHeader(sample("我的订单", "My orders")));
        l->addWidget(new SectionHeader(sample("邀请记录", "Invitations"), sample("全部", "All")));
        gallery_->shoot(QStringLiteral("sectionheader-action-none-disabled"), col, QSize(420, 170));
    }

    // Entrances: waiting, half way, shown; a staggered list mid-run.
    for (int state = 0; state < 3; ++state) {
        // The ten-second delay keeps the entrance from starting by itself during the shot. State 0
        // is left waiting, and the other two are put at 0.35 and 1.0 by hand.
        auto* fade = new FadeInWidget(new GradientCard(sampleText(sample("欢迎回来", "Welcome Back"), 18)), 10s, 800ms,
            QEasingCurve::OutCubic, {0, 0.3});
        const qreal at[] = {0.0, 0.35, 1.0};
        QWidget stage;
        auto* l = new QVBoxLayout(&stage);
        l->setContentsMargins(24, 24, 24, 24);
        l->addWidget(fade);
        stage.resize(360, 150);
        stage.show();
        Gallery::settle();
        if (state > 0)
            fade->setProgressForTesting(at[state]);
        const char* names[] = {"fadein-waiting", "fadein-entering", "fadein-shown"};
        gallery_->shootWindow(QString::fromLatin1(names[state]), &stage);
    }
    {
        QList<QWidget*> rows;
        for (int i = 0; i < 5; ++i)
            rows << new GradientCard(
                sampleText(sample("节点 ", "Node ") + QString::number(i + 1), 15), QMargins(16, 12, 16, 12));
        auto* list = new StaggeredList(rows);
        QWidget stage;
        auto* l = new QVBoxLayout(&stage);
        l->addWidget(list);
        stage.resize(360, 480);
        stage.show();
        Gallery::settle();
        // Each row is 0.22 behind the one above: with five rows the progress is 1.0, 0.78, 0.56,
        // 0.34 and 0.12. The bound matters from a sixth row on, where the value would be -0.1 and
        // is held at 0.
        for (int i = 0; i < list->count(); ++i)
            list->entry(i)->setProgressForTesting(qBound(0.0, 1.0 - 0.22 * i, 1.0));
        gallery_->shootWindow(QStringLiteral("staggeredlist-entering"), &stage);
    }

    // Backgrounds.
    {
        auto* main = new BrandBackground(QStringLiteral("bg_main"), 0.3);
        gallery_->shoot(QStringLiteral("brandbackground-main"), main, QSize(960, 600));
        auto* login = new BrandBackground(QStringLiteral("bg_login"), 0.2);
        gallery_->shoot(QStringLiteral("brandbackground-login"), login, QSize(960, 600));
        // A name that has no picture on purpose: the background must then draw the mesh in its
        // place.
        auto* missing = new BrandBackground(QStringLiteral("bg_missing"), 0.3);
        gallery_->shoot(QStringLiteral("brandbackground-mesh-fallback"), missing, QSize(960, 600));
        auto* mesh = new AnimatedMeshBackground;
        // The animation is put at its middle by hand, so the picture is the same in each run.
        mesh->controller()->setValue(0.5);
        gallery_->shoot(QStringLiteral("meshbackground-half"), mesh, QSize(960, 600));
    }

    // Product header and version text.
    {
        auto* col = new QWidget;
        auto* l = new QVBoxLayout(col);
        l->addWidget(new AppHeader);
        l->addWidget(new AppVersionText);
        gallery_->shoot(QStringLiteral("appheader-version"), col, QSize(720, 220));
    }

    // CPU banner over a page.
    {
        // A policy of its own, so the overload produced here stays within this block.
        MotionPolicy policy;
        // Nobody owns the sampler until the watchdog calls the factory below, which wraps this
        // same pointer in a unique_ptr. The factory may therefore be called only once; a second
        // call would give the object two owners.
        auto* sampler = new tst::BusyCpuSampler;
        // The watchdog reads its time from this variable, so the test moves the clock and does not
        // have to wait.
        qint64 now = 0;
        CpuWatchdog dog(
            policy, [sampler] { return std::unique_ptr<CpuTimeSampler>(sampler); }, 1, [&now] { return now; });
        dog.start();
        // Four samples, taken with the clock at 0, 10000, 20000 and 30000. They bring the watchdog
        // to the point where the banner shows, without any real load.
        for (int i = 0; i < 4; ++i, now += 10'000)
            dog.sample();
        // Declared after the watchdog and the policy, and so destroyed before them. The banner
        // inside is given both and must not outlive them.
        QWidget window;
        AppLocalizations::installScope(&window);
        auto* banner = new CpuWatchdogBanner(new BrandBackground(QStringLiteral("bg_main"), 0.3), dog, policy, &window);
        window.resize(900, 420);
        // The window has no layout, so the banner does not follow its size and is resized
        // separately.
        banner->resize(900, 420);
        gallery_->shootWindow(QStringLiteral("cpubanner"), &window);
    }

    // Language row, and the dialog over a page.
    {
        QWidget window;
        AppLocalizations::installScope(&window);
        window.setAutoFillBackground(true);
        auto* l = new QVBoxLayout(&window);
        l->addWidget(new GradientCard(new LanguageRow));
        l->addStretch(1);
        window.resize(640, 480);
        gallery_->shootWindow(QStringLiteral("languagerow"), &window);
        // The picker returns a task that ends when the dialog is closed. It is kept in a variable
        // and not awaited here, because waiting now would block before the shot.
        auto t = showLanguagePicker(window.findChild<LanguageRow*>());
        // Waits until the dialog has content on the overlay; the short spin after it gives the
        // opening transition time to finish.
        QTRY_VERIFY(!OverlayHost::of(&window)->topBarrier()->findChildren<QWidget*>().isEmpty());
        tst::spin(300);
        gallery_->shootWindow(QStringLiteral("languagedialog"), &window);
        // The dialog is closed and its task awaited before the block ends. The window lives on the
        // stack, and a task still running would be left with a destroyed one.
        OverlayHost::of(&window)->close(OverlayHost::of(&window)->topContent());
        tst::await(std::move(t));
    }

    // Overlays: a dialog over a barrier, a bottom sheet, snack bars of each kind.
    {
        QWidget window;
        AppLocalizations::installScope(&window);
        auto* bg = new BrandBackground(QStringLiteral("bg_main"), 0.3, &window);
        window.resize(800, 560);
        bg->resize(800, 560);
        auto* dialog = new GradientCard(sampleText(sample("公告：新节点已上线", "Notice: new nodes are online"), 16),
            QMargins(24, 24, 24, 24), 20, 1.0);
        dialog->setMinimumSize(360, 160);
        // Not dismissible, so only the close call below ends it. The barrier is black at alpha 128
        // of 255, about half, and leaves the page visible behind it. With no transition the
        // picture can be taken straight after opening.
        OverlayOptions o;
        o.dismissible = false;
        o.barrier = QColor(0, 0, 0, 128);
        o.transition = PageTransition::none();
        auto t = OverlayHost::of(&window)->open(dialog, o);
        gallery_->shootWindow(QStringLiteral("overlay-dialog"), &window);
        // Closed and awaited before the next part, because the bottom sheet opens over the same
        // window and the dialog would otherwise be in its picture.
        OverlayHost::of(&window)->close(dialog);
        tst::await(std::move(t));

        auto* list = new QWidget;
        auto* ll = new QVBoxLayout(list);
        ll->setContentsMargins(16, 8, 16, 16);
        for (int i = 0; i < 3; ++i)
            ll->addWidget(new GradientCard(
                sampleText(sample("香港 0", "Hong Kong 0") + QString::number(i + 1), 15), QMargins(16, 10, 16, 10)));
        ll->addStretch(1);
        auto s = BottomSheet::open(&window, list);
        // The sheet does open with an animation, so it gets time to reach its place before the
        // shot.
        tst::spin(400);
        gallery_->shootWindow(QStringLiteral("bottomsheet"), &window);
        window.findChild<BottomSheet*>()->close();
        tst::await(std::move(s));
        // Gives the closing sheet time to leave the window, which the snack bar pictures use
        // again.
        tst::spin(350);

        // Plain character pointers, so that the table can hold both languages; the one to show is
        // picked by sample() inside the loop.
        const struct {
            SnackBarHost::Kind kind;
            const char* name;
            const char* zh;
            const char* en;
        } bars[] = {{SnackBarHost::Kind::normal, "snackbar-normal", "已复制到剪贴板", "Copied to clipboard"},
            {SnackBarHost::Kind::error, "snackbar-error", "下单失败，请稍后再试",
                "Order failed, please try again later"},
            {SnackBarHost::Kind::success, "snackbar-success", "兑换成功", "Redeem successful"}};
        for (const auto& b : bars) {
            // Shown for ten seconds, far longer than the 320 ms wait for its entrance, so it
            // cannot run out before the shot. It is then cleared by hand, so the next kind is not
            // held up or covered by it.
            SnackBarHost::of(&window)->showMessage(sample(b.zh, b.en), 10s, b.kind);
            tst::spin(320);
            gallery_->shootWindow(QString::fromLatin1(b.name), &window);
            SnackBarHost::of(&window)->clearAll();
        }
    }
}

void TestKitGallery::splashMoments_data()
{
    // The language is part of the row here and not taken from the gallery's own language rows,
    // because the portrait size is shot in Chinese only.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QSize>("size");
    QTest::newRow("zh landscape") << "zh" << QSize(1000, 720);
    QTest::newRow("en landscape") << "en" << QSize(1000, 720);
    QTest::newRow("zh portrait") << "zh" << QSize(480, 860);
}

void TestKitGallery::splashMoments()
{
    QFETCH(QString, code);
    QFETCH(QSize, size);
    Gallery::setLanguage(code);
    // A new splash for each moment, so no picture depends on the run of the one before. The
    // progress is set after the page is shown, and settling comes last, so that the shot has the
    // painted state.
    for (qreal v : {0.15, 0.5, 1.0}) {
        SplashV15 splash;
        splash.resize(size);
        splash.show();
        splash.setProgressForTesting(v);
        Gallery::settle();
        // The name carries the size and the progress in percent: 0.15 at 1000 by 720 gives
        // "splash-1000x720-15". This keeps landscape and portrait, and the three moments, apart.
        const QString name = QStringLiteral("splash-%1x%2-%3").arg(size.width()).arg(size.height()).arg(int(v * 100));
        gallery_->shootWindow(name, &splash);
    }
}

QTEST_MAIN(TestKitGallery)
#include "tst_kit_gallery.moc"
