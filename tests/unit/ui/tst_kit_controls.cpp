/*
 * Exercises the painted controls, fonts, labels, dialogs and top bar by showing them in small
 * windows and reading back their state, signals, geometry and drawn pixels. Folders and theme are
 * set up once for the whole run, while the shared highlight mode is reset before each test.
 * Controls usually go through the same cycle: act by pointer, by key and from code, then again
 * while disabled, busy or hidden. Animated values are polled with the QTRY macros, whereas states
 * that must change at once are checked directly.
 */
#include "l10n/locale_controller.h"
#include "platform/folders.h"
#include "support/drawn.h"
#include "support/test_helpers.h"
#include "ui/kit/focus_highlight.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/tv_field.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/tabular_text.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/app_header.h"
#include "ui/widgets/check_box.h"
#include "ui/widgets/counter_label.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/glow_button.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/progress_bar.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/toggle_switch.h"
#include "ui/widgets/top_bar.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLineEdit>
#include <QRawFont>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

using namespace std::chrono_literals;

namespace {

// Handles pending events in three rounds, because layout and polish work done in one round can
// post further events for the next.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A shown window with a widget before the control to Tab from.
struct Stage {
    // Declared before the layout, whose initialiser needs its address. The window owns what is
    // added to the layout and deletes it when the Stage goes.
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    QLineEdit* before = new QLineEdit;
    Stage() { layout->addWidget(before); }
    void show()
    {
        window.resize(360, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
};

using Factory = std::function<TvTap*()>;

} // namespace

// Lets a Factory travel through a test data column. The macro specialises a Qt template, so it has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Factory)

class TestKitControls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void cjkFaceSitsBesideItsLatinWeight_data();
    void cjkFaceSitsBesideItsLatinWeight();
    void monoFontIsFixedPitch();
    void passwordsShowBullets();
    void counterKeepsItsWidth_data();
    void counterKeepsItsWidth();
    void styledLabelTakesTheThemeWithoutStyleSheet();
    void headerFitsTheWholeName_data();
    void headerFitsTheWholeName();

    void togglesFlipAndTellWhoFlipped_data();
    void togglesFlipAndTellWhoFlipped();
    void switchSlidesFromWhereTheThumbStands();
    void iconButtonDisabledOrWithoutActionIgnoresInput();
    void actionButtonBusyIgnoresTaps();
    void focusScalesOwnPaintedControls_data();
    void focusScalesOwnPaintedControls();

    void dialogBusyBlocksActionsButNotTheStayingOne();
    void dialogActionClosesWithItsResult();

    void spinnerAndBarsAnimateOnlyWhenShownAndNeeded();
    void progressValueIsClamped_data();
    void progressValueIsClamped();

    void topBarBackFollowsThePage();

private:
    // Created in initTestCase and kept until the test object is destroyed, so all tests share the
    // same folders and the theme applied on top of them.
    std::unique_ptr<tst::TempFolders> folders_;
};

void TestKitControls::initTestCase()
{
    folders_ = std::make_unique<tst::TempFolders>();
    // The data location is pointed at the build's own data directory before the theme is applied.
    folders_->locations().data = QStringLiteral(QUORVI_BUILD_DATA_DIR);
    AppTheme::apply(*qApp);
}

void TestKitControls::init()
{
    // Rings and focus scaling follow this shared mode, so a test that switches to keyboard must
    // not leave it that way for the next one.
    FocusHighlight::instance().setMode(FocusHighlight::Mode::pointer);
}

void TestKitControls::cjkFaceSitsBesideItsLatinWeight_data()
{
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("latinFace");
    QTest::addColumn<QString>("cjkStyle");
    // The Latin text has a face for each of the four weights, the CJK text just Regular and Bold.
    // Weights 400, 500 and 600 therefore pair with CJK Regular, and 700 with Bold.
    QTest::newRow("regular") << 400 << "DM Sans/Regular"
                             << "Regular";
    QTest::newRow("medium") << 500 << "DM Sans Medium/Regular"
                            << "Regular";
    QTest::newRow("semi-bold") << 600 << "DM Sans SemiBold/Regular"
                               << "Regular";
    QTest::newRow("bold") << 700 << "DM Sans/Bold"
                          << "Bold";
}

void TestKitControls::cjkFaceSitsBesideItsLatinWeight()
{
    QFETCH(int, weight);
    QFETCH(QString, latinFace);
    QFETCH(QString, cjkStyle);
    // Both font sets come from outside the test, so a machine without them skips the row instead
    // of failing it.
    if (!QFile::exists(Folders::assets() + QStringLiteral("/fonts/DMSans-600.ttf")))
        QSKIP("the web fonts were not fetched");
    if (!QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK SC")))
        QSKIP("no CJK face on this system");
    const QFont font = AppFonts::font(AppFonts::body, 16, QFont::Weight(weight));
    QCOMPARE(font.weight(), QFont::Weight(weight));
    // The font's weight only repeats what was asked for. The face of the first glyph shows what
    // was really picked, so Latin and CJK samples are looked up separately.
    const QRawFont latin = tst::firstGlyphFace(font, QStringLiteral("Ab"));
    QCOMPARE(latin.familyName() + u'/' + latin.styleName(), latinFace);
    const QRawFont cjk = tst::firstGlyphFace(font, QStringLiteral("极速"));
    QCOMPARE(cjk.familyName(), QStringLiteral("Noto Sans CJK SC"));
    QCOMPARE(cjk.styleName(), cjkStyle);
}

void TestKitControls::monoFontIsFixedPitch()
{
    // QFontInfo describes the font the system resolved, not the one requested, so a proportional
    // substitute would be caught here. The widths of "iiii" and "WWWW" then confirm it by
    // measurement.
    const QFontInfo info(AppFonts::monoFont(14, QFont::Bold));
    QVERIFY2(info.fixedPitch(), qPrintable(info.family()));
    const QFontMetrics fm(AppFonts::monoFont(14));
    QCOMPARE(fm.horizontalAdvance(QStringLiteral("iiii")), fm.horizontalAdvance(QStringLiteral("WWWW")));
}

void TestKitControls::passwordsShowBullets()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* plain = new QLineEdit;
    auto* field = new TvField;
    layout->addWidget(plain);
    layout->addWidget(field);
    // The same checks run on a bare line edit and on the one inside TvField, so a field whose own
    // styling changed the password character would show up against the plain one.
    for (QLineEdit* e : {plain, field->input()})
        e->setEchoMode(QLineEdit::Password);
    window.show();
    settle();
    for (QLineEdit* e : {plain, field->input()}) {
        // 0x2022 is the bullet character. The style is asked first, then the text on display:
        // "secret" has six letters, so six bullets must appear.
        QCOMPARE(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, e), 0x2022);
        e->setText(QStringLiteral("secret"));
        QCOMPARE(e->displayText(), QString(6, QChar(0x2022)));
    }
}

void TestKitControls::counterKeepsItsWidth_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // Each pair has the same length and differs just in its digits, with many ones on one side,
    // since a one is often narrower than other digits.
    QTest::newRow("clock") << "01:11:11"
                           << "00:48:00";
    QTest::newRow("countdown with text") << "剩余 11:11"
                                         << "剩余 09:58";
    QTest::newRow("one digit") << "1"
                               << "0";
}

void TestKitControls::counterKeepsItsWidth()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    const QFont font = AppTheme::dark().font(AppTheme::TextStyle::bodyLarge);
    // The face's own digits differ, so the counter has something to even out.
    QVERIFY(QFontMetricsF(font).horizontalAdvance(a) != QFontMetricsF(font).horizontalAdvance(b));
    QCOMPARE(TabularText::width(font, a), TabularText::width(font, b));
    CounterLabel counter;
    counter.setText(a);
    // An unchanged size hint is what keeps the surrounding layout from shifting as the digits tick
    // over.
    const QSize first = counter.sizeHint();
    counter.setText(b);
    QCOMPARE(counter.sizeHint(), first);
    QCOMPARE(counter.text(), b);
}

void TestKitControls::styledLabelTakesTheThemeWithoutStyleSheet()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The markup is there to show that the label treats it as plain text rather than rendering it
    // in bold.
    auto* label = new StyledLabel(AppTheme::TextStyle::bodyMedium, QStringLiteral("<b>node</b>"));
    layout->addWidget(label);
    window.show();
    settle();
    QVERIFY(label->styleSheet().isEmpty());
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->font(), AppTheme::dark().font(AppTheme::TextStyle::bodyMedium));
    // With no colour set, the label takes the one that belongs to its text style, here muted.
    QCOMPARE(label->palette().color(QPalette::WindowText), Theme::muted);
    label->setColour(Theme::success);
    QCOMPARE(label->palette().color(QPalette::WindowText), Theme::success);
    QCOMPARE(label->colour(), Theme::success);
    // A new style changes the font but leaves a colour set by hand in place.
    label->setTextStyle(AppTheme::TextStyle::titleMedium);
    QCOMPARE(label->font(), AppTheme::dark().font(AppTheme::TextStyle::titleMedium));
    QCOMPARE(label->palette().color(QPalette::WindowText), Theme::success);
    // Clearing the colour returns to the style's own, and that is now titleMedium, so the result
    // is the normal text colour and not the muted one from the start.
    label->setColour(std::nullopt);
    QCOMPARE(label->palette().color(QPalette::WindowText), Theme::text);
    label->setEnabled(false);
    // The disabled look comes from a translucent colour in the palette's disabled group.
    QVERIFY(label->palette().color(QPalette::Disabled, QPalette::WindowText).alpha() < 255);
}

void TestKitControls::headerFitsTheWholeName_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("width");
    // Two languages by four widths give eight rows, named like "zh 1200", because the title's
    // length depends on the language.
    for (const char* code : {"zh", "en"})
        for (int width : {1200, 720, 480, 320})
            QTest::addRow("%s %d", code, width) << QString::fromLatin1(code) << width;
}

void TestKitControls::headerFitsTheWholeName()
{
    QFETCH(QString, code);
    QFETCH(int, width);
    tst::await(LocaleController::setCode(code));
    AppHeader header;
    header.resize(width, header.sizeHint().height());
    const QFont fitted = header.fittedTitleFont(width);
    QVERIFY(fitted.pixelSize() <= 42);
    // The title must leave 16 pixels free: at width 320 it may take up to 304. The pixel size is
    // printed if it does not fit.
    QVERIFY2(QFontMetrics(fitted).horizontalAdvance(header.title()) <= width - 16,
        qPrintable(QString::number(fitted.pixelSize())));
    // The widest window has room for the largest size, so shrinking there would be a mistake.
    if (width >= 1200)
        QCOMPARE(fitted.pixelSize(), 42);
    // As large as it can be: a pixel more would not fit.
    if (fitted.pixelSize() < 42) {
        QFont larger = fitted;
        larger.setPixelSize(fitted.pixelSize() + 1);
        QVERIFY(QFontMetrics(larger).horizontalAdvance(header.title()) > width - 16);
    }
}

void TestKitControls::togglesFlipAndTellWhoFlipped_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("switch") << "switch";
    QTest::newRow("check box") << "checkbox";
}

void TestKitControls::togglesFlipAndTellWhoFlipped()
{
    QFETCH(QString, kind);
    Stage s;
    // The two classes are handled through their common base, with two small functions hiding which
    // one is being asked or set, so the checks below serve both.
    TvTap* control = nullptr;
    std::function<bool()> checked;
    std::function<void(bool)> set;
    if (kind == QLatin1String("switch")) {
        auto* sw = new ToggleSwitch;
        control = sw;
        checked = [sw] { return sw->isChecked(); };
        set = [sw](bool v) { sw->setChecked(v); };
    } else {
        auto* box = new CheckBox(QStringLiteral("记住密码"));
        control = box;
        checked = [box] { return box->isChecked(); };
        set = [box](bool v) { box->setChecked(v); };
    }
    s.layout->addWidget(control);
    s.show();
    // Signals named as strings are looked up on the object at run time, so these spies work
    // through the base pointer for either class.
    QSignalSpy toggled(control, SIGNAL(toggled(bool)));
    QSignalSpy clicked(control, SIGNAL(clicked(bool)));

    QTest::mouseClick(control, Qt::LeftButton);
    QVERIFY(checked());
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(clicked.count(), 1);
    // The signal carries the new value, not the one before the click.
    QCOMPARE(clicked.last().first().toBool(), true);

    // Set from code: the value follows, but it was not the user.
    set(false);
    QVERIFY(!checked());
    QCOMPARE(toggled.count(), 2);
    QCOMPARE(clicked.count(), 1);
    set(false);
    // Setting the value it already has emits nothing.
    QCOMPARE(toggled.count(), 2);

    // The keyboard flips it too.
    s.before->setFocus();
    QTest::keyClick(s.before, Qt::Key_Tab);
    // A single Tab from the line edit reaches the control, so it takes part in the Tab chain.
    QCOMPARE(QApplication::focusWidget(), control);
    QTest::keyClick(control, Qt::Key_Space);
    QVERIFY(checked());
    QCOMPARE(clicked.count(), 2);

    // Disabled: neither pointer nor keys flip it.
    control->setEnabled(false);
    QTest::mouseClick(control, Qt::LeftButton);
    control->activate();
    QVERIFY(checked());
    // The three toggles are the click, the change from code and the Space key. The change from
    // code is missing from clicked, which therefore stands at two.
    QCOMPARE(toggled.count(), 3);
    QCOMPARE(clicked.count(), 2);
}

void TestKitControls::switchSlidesFromWhereTheThumbStands()
{
    Stage s;
    auto* sw = new ToggleSwitch;
    s.layout->addWidget(sw);
    s.show();
    // The checked value changes at once, while the thumb is animated towards it. That is why the
    // position is read right after this call and then polled until it arrives.
    sw->setChecked(true);
    // The slide starts at the off end, where the thumb stood, and ends at the on end.
    QCOMPARE(sw->thumbPosition(), 0.0);
    QTRY_COMPARE(sw->thumbPosition(), 1.0);
    // Hidden, it jumps.
    sw->hide();
    sw->setChecked(false);
    // Read with no events handled in between, so an animation started while hidden would still be
    // at 1.0 here.
    QCOMPARE(sw->thumbPosition(), 0.0);
}

void TestKitControls::iconButtonDisabledOrWithoutActionIgnoresInput()
{
    Stage s;
    int runs = 0;
    // The tip text doubles as the accessible name, which an icon without a visible label needs.
    auto* live = new IconButton(AppIcon::refresh, QStringLiteral("刷新"), [&runs] { ++runs; });
    auto* inert = new IconButton(AppIcon::close, QStringLiteral("关闭"));
    s.layout->addWidget(live);
    s.layout->addWidget(inert);
    s.show();
    QCOMPARE(live->toolTip(), QStringLiteral("刷新"));
    QCOMPARE(live->accessibleName(), QStringLiteral("刷新"));

    QTest::mouseClick(live, Qt::LeftButton);
    QCOMPARE(runs, 1);
    QVERIFY(live->isLive());

    live->setEnabled(false);
    QVERIFY(!live->isLive());
    QTest::mouseClick(live, Qt::LeftButton);
    // Calling activate directly goes round the event filtering that a disabled widget gets from
    // Qt, so the button has to refuse by itself.
    live->activate();
    QCOMPARE(runs, 1);
    QVERIFY(!live->hasFocus());

    // Without an action: no Tab stop, and nothing runs.
    QCOMPARE(inert->focusPolicy(), Qt::NoFocus);
    QVERIFY(!inert->isLive());
    QTest::mouseClick(inert, Qt::LeftButton);
    // Enabled again first, so that the missing action is the one reason left for the button to be
    // dead.
    live->setEnabled(true);
    live->setAction({});
    QVERIFY(!live->isLive());
    QTest::mouseClick(live, Qt::LeftButton);
    QCOMPARE(runs, 1);
}

void TestKitControls::actionButtonBusyIgnoresTaps()
{
    Stage s;
    int runs = 0;
    auto* button = new ActionButton(ActionButton::Kind::primary, QStringLiteral("确认登录电视"), [&runs] { ++runs; });
    s.layout->addWidget(button);
    s.show();
    // Busy has to stop both ways in, the click and the direct activate call, while the button
    // itself stays enabled.
    button->setBusy(true);
    QVERIFY(button->isSpinning());
    QTest::mouseClick(button, Qt::LeftButton);
    button->activate();
    QCOMPARE(runs, 0);
    button->setBusy(false);
    QVERIFY(!button->isSpinning());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(runs, 1);
    // Busy while hidden: the spinner waits for the button to show.
    button->hide();
    button->setBusy(true);
    QVERIFY(!button->isSpinning());
    button->show();
    // Busy was set while hidden and is not set again, so the button must remember it and start the
    // spinner when shown.
    QTRY_VERIFY(button->isSpinning());
}

void TestKitControls::focusScalesOwnPaintedControls_data()
{
    // Rows hold functions rather than widgets, so each control is built inside its own test run
    // and belongs to that run's Stage.
    QTest::addColumn<Factory>("make");
    QTest::newRow("action button") << Factory(
        [] { return new ActionButton(ActionButton::Kind::secondary, QStringLiteral("取消"), [] {}); });
    QTest::newRow("outlined button") << Factory(
        [] { return new ActionButton(ActionButton::Kind::outlined, QStringLiteral("修改"), [] {}); });
    QTest::newRow("icon button") << Factory(
        [] { return new IconButton(AppIcon::refresh, QStringLiteral("刷新"), [] {}); });
    QTest::newRow("text button") << Factory([] {
        auto* b = new TextButton(QStringLiteral("重新测速"));
        b->setIcon(AppIcon::refresh);
        b->setAction([] {});
        return b;
    });
    QTest::newRow("glow button") << Factory([] { return new GlowButton(QStringLiteral("立即购买"), [] {}); });
    QTest::newRow("switch") << Factory([] { return new ToggleSwitch(true); });
    QTest::newRow("check box") << Factory([] { return new CheckBox(QStringLiteral("记住密码"), true); });
}

void TestKitControls::focusScalesOwnPaintedControls()
{
    QFETCH(Factory, make);
    Stage s;
    TvTap* control = make();
    s.layout->addWidget(control);
    s.show();
    QVERIFY(control->scalesWithFocus());
    // The extent of what is drawn without a ring serves as the baseline for the two comparisons
    // below.
    const QRect rest = tst::paintedBox(tst::renderTransparent(control));
    QVERIFY(!rest.isEmpty());

    // Focus after pointer use: no ring, no scale.
    control->setFocus(Qt::MouseFocusReason);
    QVERIFY(control->hasFocus());
    QCOMPARE(control->currentScale(), 1.0);
    QCOMPARE(tst::paintedBox(tst::renderTransparent(control)), rest);

    // Keyboard focus: the content grows about its centre and stays inside the control.
    FocusHighlight::instance().setMode(FocusHighlight::Mode::keyboard);
    QVERIFY(control->highlighted());
    QCOMPARE(control->currentScale(), TvTap::focusScale);
    // A widget cannot paint outside its own rectangle, so the paint box has to leave enough margin
    // for the scaled content. The same centre and a width multiplied by focusScale show that it
    // grows evenly to both sides.
    const QRectF grown = control->focusTransform().mapRect(control->paintBox());
    QVERIFY(QRectF(control->rect()).contains(grown));
    QCOMPARE(grown.center(), control->paintBox().center());
    QCOMPARE(grown.width(), control->paintBox().width() * TvTap::focusScale);
    // What is drawn (content and ring) covers more than at rest.
    const QRect focused = tst::paintedBox(tst::renderTransparent(control));
    // Both halves matter: the new extent must cover the old one, so nothing shrank or moved away,
    // and must differ from it, so something really grew.
    QVERIFY2(focused.contains(rest) && focused != rest,
        qPrintable(QStringLiteral("%1x%2 vs %3x%4")
                       .arg(focused.width())
                       .arg(focused.height())
                       .arg(rest.width())
                       .arg(rest.height())));
    FocusHighlight::instance().setMode(FocusHighlight::Mode::pointer);
    QCOMPARE(control->currentScale(), 1.0);
}

void TestKitControls::dialogBusyBlocksActionsButNotTheStayingOne()
{
    QWidget window;
    window.resize(640, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* frame = new DialogFrame(QStringLiteral("兑换礼品卡"));
    QStringList ran;
    // The last argument marks this action as one that stays usable while the dialog is busy. The
    // other two leave it out and are blocked.
    auto* cancel = frame->addAction(
        QStringLiteral("取消"), DialogFrame::ActionKind::text, [&ran] { ran << QStringLiteral("cancel"); }, true);
    auto* other = frame->addAction(
        QStringLiteral("稍后"), DialogFrame::ActionKind::danger, [&ran] { ran << QStringLiteral("later"); });
    auto* submit = frame->addAction(
        QStringLiteral("立即兑换"), DialogFrame::ActionKind::primary, [&ran] { ran << QStringLiteral("submit"); });
    auto t = OverlayHost::of(&window)->open<QString>(frame, DialogFrame::options(false));
    tst::spin(300);
    QSignalSpy busy(frame, &DialogFrame::busyChanged);

    frame->setBusy(true);
    QCOMPARE(busy.count(), 1);
    // Among the three actions it is the primary one that shows the progress.
    QVERIFY(qobject_cast<ActionButton*>(submit)->isSpinning());
    // Each button gets a click and a direct activate call. Cancel therefore runs twice, and the
    // other two add nothing to the list.
    for (TvTap* b : {cancel, other, submit}) {
        QTest::mouseClick(b, Qt::LeftButton);
        b->activate();
    }
    QCOMPARE(ran, QStringList({QStringLiteral("cancel"), QStringLiteral("cancel")}));
    // Blocking works by taking the button's action away, so it is also not live to the keyboard.
    // It comes back when busy ends, as the clicks below show.
    QVERIFY(!other->hasAction());

    frame->setBusy(false);
    QVERIFY(!qobject_cast<ActionButton*>(submit)->isSpinning());
    ran.clear();
    for (TvTap* b : {cancel, other, submit})
        QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(ran, QStringList({QStringLiteral("cancel"), QStringLiteral("later"), QStringLiteral("submit")}));

    // An action added while busy starts blocked.
    frame->setBusy(true);
    // The busy state has to be applied to new buttons too, not just to those present when it was
    // set. Once it ends, the late button works like the rest.
    int late = 0;
    auto* added = frame->addAction(QStringLiteral("确定"), DialogFrame::ActionKind::text, [&late] { ++late; });
    QTest::mouseClick(added, Qt::LeftButton);
    QCOMPARE(late, 0);
    frame->setBusy(false);
    QTest::mouseClick(added, Qt::LeftButton);
    QCOMPARE(late, 1);

    QVERIFY(frame->close(QStringLiteral("done")));
    // Closing hands its value to the task returned by open, wrapped in an optional. The task is
    // moved because awaiting it takes it over.
    QCOMPARE(tst::await(std::move(t)), std::optional<QString>(QStringLiteral("done")));
}

void TestKitControls::dialogActionClosesWithItsResult()
{
    QWidget window;
    window.resize(640, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* frame = new DialogFrame(QStringLiteral("提现"));
    frame->setMessage(QStringLiteral("金额超出可用余额"));
    QCOMPARE(frame->message(), QStringLiteral("金额超出可用余额"));
    // Each action closes the dialog with its own value, so the awaited result tells which button
    // was pressed: false for cancel, true for submit.
    frame->addAction(QStringLiteral("取消"), DialogFrame::ActionKind::text, [frame] { frame->close(false); });
    auto* submit
        = frame->addAction(QStringLiteral("提交"), DialogFrame::ActionKind::primary, [frame] { frame->close(true); });
    auto t = OverlayHost::of(&window)->open<bool>(frame, DialogFrame::options());
    tst::spin(300);
    // The dialog may be narrower than its limit but must not grow past it, whatever the message
    // needs.
    QVERIFY(frame->width() <= frame->maxWidth());
    QTest::mouseClick(submit, Qt::LeftButton);
    QCOMPARE(tst::await(std::move(t)), std::optional<bool>(true));
}

void TestKitControls::spinnerAndBarsAnimateOnlyWhenShownAndNeeded()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* spinner = new Spinner(24);
    auto* line = new ProgressBar(2);
    auto* bar = new ProgressBar;
    layout->addWidget(spinner);
    layout->addWidget(line);
    layout->addWidget(bar);
    // The constructor argument is the bar's height, and 4 is the height without one.
    QCOMPARE(line->height(), 2);
    QCOMPARE(bar->height(), 4);
    // Not shown yet: nothing runs.
    line->setIndeterminate();
    QVERIFY(!spinner->isAnimating());
    QVERIFY(!line->isAnimating());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Polled, because the animation starts when the widget is really shown and that may come a
    // little after the window is exposed.
    QTRY_VERIFY(spinner->isAnimating());
    QTRY_VERIFY(line->isAnimating());
    bar->setValue(0.5);
    // A bar with a known value has nothing to move, so being visible is not enough to make it
    // animate.
    QVERIFY(!bar->isAnimating());
    QCOMPARE(bar->mode(), ProgressBar::Mode::determinate);

    window.hide();
    // Hiding must stop the animations at once, hence no polling. After showing again they resume
    // without a new call, so the mode survives being hidden.
    QVERIFY(!spinner->isAnimating());
    QVERIFY(!line->isAnimating());
    window.show();
    QTRY_VERIFY(spinner->isAnimating());
    QTRY_VERIFY(line->isAnimating());

    // Loading ends: the line stays in the layout but draws nothing and stops.
    line->setIdle();
    QVERIFY(!line->isAnimating());
    QCOMPARE(line->height(), 2);
    // Idle keeps the height of 2, so nothing below it jumps when loading ends, but leaves no
    // painted pixel.
    QVERIFY(tst::paintedBox(tst::renderTransparent(line)).isEmpty());
    line->setValue(1.0);
    QVERIFY(!line->isAnimating());
}

void TestKitControls::progressValueIsClamped_data()
{
    QTest::addColumn<double>("given");
    QTest::addColumn<double>("held");
    QTest::newRow("inside") << 0.25 << 0.25;
    QTest::newRow("above") << 1.5 << 1.0;
    QTest::newRow("below") << -0.5 << 0.0;
    // NaN compares false with both bounds, so clamping by comparison would let it through. It
    // needs a rule of its own and is held as 0.0, while 1.5 and -0.5 simply go to the nearest
    // bound.
    QTest::newRow("not a number") << std::nan("") << 0.0;
}

void TestKitControls::progressValueIsClamped()
{
    QFETCH(double, given);
    QFETCH(double, held);
    ProgressBar bar;
    bar.setValue(given);
    QCOMPARE(bar.value(), held);
    // Setting a value also puts the bar into determinate mode, even when the value had to be
    // corrected.
    QCOMPARE(bar.mode(), ProgressBar::Mode::determinate);
}

void TestKitControls::topBarBackFollowsThePage()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* nav = new Navigator;
    layout->addWidget(nav);
    window.resize(480, 360);
    auto* root = new QWidget;
    auto* rootBar = new TopBar(QStringLiteral("首页"), root);
    nav->setRoot(root);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    settle();
    // On the root page there is nothing to go back to, so the bar shows no back control unless it
    // is given an action of its own.
    QVERIFY(!rootBar->backShown());
    QVERIFY(!rootBar->backButton()->isVisible());

    auto* page = new QWidget;
    auto* bar = new TopBar(QStringLiteral("账号与安全"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(bar);
    int refreshes = 0;
    IconButton* refresh = bar->addAction(AppIcon::refresh, QStringLiteral("刷新"), [&refreshes] { ++refreshes; });
    // The returned task stays pending while the page is open and is awaited after the back click.
    // Without a transition the page does not move during the geometry checks.
    auto pushed = nav->push(page, PageTransition::none());
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(bar->backShown());
    QVERIFY(bar->backButton()->isVisible());
    QCOMPARE(refresh->toolTip(), QStringLiteral("刷新"));
    QTest::mouseClick(refresh, Qt::LeftButton);
    QCOMPARE(refreshes, 1);
    // The title sits between the back control and the actions.
    QVERIFY(bar->titleLabel()->geometry().left() >= bar->backButton()->geometry().right());
    // The button may sit in a nested container, so its position is translated into the bar's
    // coordinates before it is compared with the title's edge.
    QVERIFY(bar->titleLabel()->geometry().right() <= refresh->mapTo(bar, QPoint(0, 0)).x());

    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    // Finishes once the page has been popped. A depth of 1 means that the root page alone is left.
    tst::await(std::move(pushed));
    QCOMPARE(nav->depth(), 1);

    // A bar with its own back action runs that instead, also on a root page.
    int backs = 0;
    rootBar->setOnBack([&backs] { ++backs; });
    QVERIFY(rootBar->backShown());
    QTest::mouseClick(rootBar->backButton(), Qt::LeftButton);
    QCOMPARE(backs, 1);
    // Hiding wins over having an action: the back control goes away although setOnBack is still in
    // force.
    rootBar->setBackHidden(true);
    QVERIFY(!rootBar->backShown());
}

// Starts a full QApplication, which widgets need and which initTestCase hands to the theme.
QTEST_MAIN(TestKitControls)
#include "tst_kit_controls.moc"
