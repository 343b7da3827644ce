/*
 * Sends synthetic mouse and key events to TvTap and TvField in shown windows, then checks who
 * holds the focus, whether the ring shows and which callbacks ran. Tests fill a Screen with their
 * controls before showing it, because focus and key events need an active window. The ring depends
 * on both focus and the shared FocusHighlight mode: keys switch that mode to keyboard, clicks
 * switch it to pointer. As the mode outlives a single test, init puts it back to pointer before
 * each one.
 */
#include "support/test_helpers.h"
#include "ui/kit/focus_highlight.h"
#include "ui/kit/tv_field.h"
#include "ui/kit/tv_tap.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

class TestFocusTargets : public QObject {
    Q_OBJECT

private slots:
    void init();

    void targetWithoutActionTakesNoFocus();
    void activation_data();
    void activation();
    void ringOnlyAfterKeyboardUse();
    void pointerCallbacksReachTheDetectorWithoutAction();
    void releaseOutsideCancels();
    void removingTheActionDropsFocus();
    void autofocus();
    void fieldKeepsFocusWhileScreenUpdates();
    void fieldLabelFloats();

private:
    // The services the kit reaches through the root.
    tst::TempFolders folders_;
    // The window is declared first because the layout's initialiser takes its address. Widgets
    // added to the layout become children of the window and are deleted with it, so the tests
    // create them with new and never free them.
    struct Screen {
        QWidget window;
        QVBoxLayout* layout = new QVBoxLayout(&window);
        QLineEdit* before = new QLineEdit;
        Screen()
        {
            layout->addWidget(before);
            window.resize(320, 240);
        }
        void show()
        {
            window.show();
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
    };
};

void TestFocusTargets::init()
{
    // The mode is shared by the whole process. Without this, a test ending in keyboard mode would
    // leave rings showing in the next one.
    FocusHighlight::instance().setMode(FocusHighlight::Mode::pointer);
}

void TestFocusTargets::targetWithoutActionTakesNoFocus()
{
    Screen s;
    auto* inert = new TvTap(new QLabel(QStringLiteral("inert")), nullptr);
    auto* live = new TvTap(new QLabel(QStringLiteral("live")), nullptr);
    live->setOnTap([] {});
    s.layout->addWidget(inert);
    s.layout->addWidget(live);
    s.show();
    s.before->setFocus();
    // The inert target sits between the line edit and the live one, so a single Tab landing on the
    // live one proves that the inert one was skipped.
    QTest::keyClick(s.before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), live);
    QVERIFY(live->highlighted());
    QCOMPARE(inert->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(inert, Qt::LeftButton);
    QVERIFY(!inert->hasFocus());
    // Tab from the last target wraps round the focus chain, and the inert one is passed over
    // again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(!inert->hasFocus());
    QVERIFY(!inert->highlighted());
}

void TestFocusTargets::activation_data()
{
    // The two counts tell which callback a key reaches. Without onActivate a key falls back to
    // onTap (1 and 0); with it, onActivate runs instead of onTap (0 and 1), never both.
    QTest::addColumn<bool>("withActivate");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("taps");
    QTest::addColumn<int>("activations");

    QTest::newRow("space, tap only") << false << int(Qt::Key_Space) << 1 << 0;
    QTest::newRow("return, tap only") << false << int(Qt::Key_Return) << 1 << 0;
    QTest::newRow("enter, tap only") << false << int(Qt::Key_Enter) << 1 << 0;
    QTest::newRow("select, tap only") << false << int(Qt::Key_Select) << 1 << 0;
    QTest::newRow("space runs onActivate") << true << int(Qt::Key_Space) << 0 << 1;
    QTest::newRow("enter runs onActivate") << true << int(Qt::Key_Enter) << 0 << 1;
    QTest::newRow("other keys do nothing") << true << int(Qt::Key_A) << 0 << 0;
}

void TestFocusTargets::activation()
{
    QFETCH(bool, withActivate);
    QFETCH(int, key);
    QFETCH(int, taps);
    QFETCH(int, activations);

    Screen s;
    auto* tap = new TvTap(new QLabel(QStringLiteral("ok")), nullptr);
    int tapped = 0, activated = 0;
    // The callbacks count into locals by reference, so one target can be driven first by key and
    // then by pointer, with the counts set to zero in between.
    tap->setOnTap([&] { ++tapped; });
    if (withActivate)
        tap->setOnActivate([&] { ++activated; });
    s.layout->addWidget(tap);
    s.show();
    tap->setFocus();
    QTest::keyClick(tap, Qt::Key(key));
    QCOMPARE(tapped, taps);
    QCOMPARE(activated, activations);

    // A pointer tap always runs onTap.
    tapped = activated = 0;
    QTest::mouseClick(tap, Qt::LeftButton);
    QCOMPARE(tapped, 1);
    QCOMPARE(activated, 0);
}

void TestFocusTargets::ringOnlyAfterKeyboardUse()
{
    Screen s;
    auto* a = new TvTap(new QLabel(QStringLiteral("a")), nullptr);
    auto* b = new TvTap(new QLabel(QStringLiteral("b")), nullptr);
    a->setOnTap([] {});
    b->setOnTap([] {});
    s.layout->addWidget(a);
    s.layout->addWidget(b);
    s.show();

    // A click focuses without a ring.
    QTest::mouseClick(a, Qt::LeftButton);
    QVERIFY(a->hasFocus());
    QVERIFY(!a->highlighted());
    // Tab shows it.
    QTest::keyClick(a, Qt::Key_Tab);
    // Tab did two things here: it moved the focus from a to b and switched the mode to keyboard,
    // which is why b has a ring at once.
    QVERIFY(b->hasFocus());
    QVERIFY(b->highlighted());
    QVERIFY(!a->highlighted());
    // Pointer use hides it again, even where the focus stays.
    QTest::mouseClick(s.before, Qt::LeftButton);
    // The focus is given from code while the mode is still pointer from the click, so b holds it
    // without a ring.
    b->setFocus();
    QVERIFY(b->hasFocus());
    QVERIFY(!b->highlighted());
    // A ring follows its owner's shape and colour.
    b->setLightRing(true);
    b->setBorderRadius(8);
    // Shift alone moves no focus and triggers nothing, yet as a key press it switches the mode, so
    // the ring appears on the target that already had the focus.
    QTest::keyClick(b, Qt::Key_Shift);
    QVERIFY(b->highlighted());
}

void TestFocusTargets::pointerCallbacksReachTheDetectorWithoutAction()
{
    Screen s;
    auto* tap = new TvTap(new QLabel(QStringLiteral("x")), nullptr);
    QList<QString> calls;
    tap->setOnTapDown([&](QPointF) { calls << QStringLiteral("down"); });
    tap->setOnTapUp([&](QPointF) { calls << QStringLiteral("up"); });
    s.layout->addWidget(tap);
    s.show();
    QTest::mouseClick(tap, Qt::LeftButton);
    QCOMPARE(calls, (QList<QString> {QStringLiteral("down"), QStringLiteral("up")}));
    // Down and up callbacks do not count as an action: the target still reports them, in order,
    // but stays out of the Tab chain.
    QCOMPARE(tap->focusPolicy(), Qt::NoFocus);
}

void TestFocusTargets::releaseOutsideCancels()
{
    Screen s;
    auto* tap = new TvTap(new QLabel(QStringLiteral("x")), nullptr);
    int tapped = 0, cancelled = 0;
    tap->setOnTap([&] { ++tapped; });
    tap->setOnTapCancel([&] { ++cancelled; });
    s.layout->addWidget(tap);
    s.show();
    // The press at (4, 4) is inside the target and the release at (-30, -30) outside it. The
    // gesture must end in exactly one cancel and no tap.
    QTest::mousePress(tap, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseRelease(tap, Qt::LeftButton, {}, QPoint(-30, -30));
    QCOMPARE(tapped, 0);
    QCOMPARE(cancelled, 1);
}

void TestFocusTargets::removingTheActionDropsFocus()
{
    Screen s;
    auto* tap = new TvTap(new QLabel(QStringLiteral("x")), nullptr);
    tap->setOnTap([] {});
    s.layout->addWidget(tap);
    s.show();
    QTest::keyClick(s.before, Qt::Key_Tab);
    QVERIFY(tap->highlighted());
    // An empty function takes the action away. The target has the focus and the ring at this
    // point, and must give up both at once as well as leave the Tab chain.
    tap->setOnTap({});
    QVERIFY(!tap->hasFocus());
    QVERIFY(!tap->highlighted());
    QCOMPARE(tap->focusPolicy(), Qt::NoFocus);
}

void TestFocusTargets::autofocus()
{
    Screen s;
    auto* tap = new TvTap(new QLabel(QStringLiteral("x")), nullptr);
    tap->setOnTap([] {});
    tap->setAutofocus(true);
    s.layout->addWidget(tap);
    s.show();
    // The target wins the focus although the line edit comes before it in the window. The mode is
    // still pointer, so no ring shows.
    QVERIFY(tap->hasFocus());
    QVERIFY(!tap->highlighted());
}

void TestFocusTargets::fieldKeepsFocusWhileScreenUpdates()
{
    Screen s;
    auto* field = new TvField;
    field->setLabel(QStringLiteral("验证码"));
    auto* countdown = new QLabel;
    s.layout->addWidget(field);
    s.layout->addWidget(countdown);
    s.show();
    QTest::mouseClick(field, Qt::LeftButton);
    QVERIFY(field->input()->hasFocus());
    QTest::keyClicks(field->input(), QStringLiteral("12"));
    // Each pass changes the label and repaints the field, then types into whatever widget has the
    // focus. A field that lost it would miss digits. For i from 60 down to 56 the last digits are
    // 0, 9, 8, 7, 6, which after "12" gives "1209876".
    for (int i = 60; i > 55; --i) {
        countdown->setText(QString::number(i));
        field->update();
        QCoreApplication::processEvents();
        QTest::keyClicks(QApplication::focusWidget(), QString::number(i % 10));
    }
    QVERIFY(field->input()->hasFocus());
    QCOMPARE(field->input()->text(), QStringLiteral("1209876"));
}

void TestFocusTargets::fieldLabelFloats()
{
    Screen s;
    auto* field = new TvField;
    field->setLabel(QStringLiteral("邮箱"));
    s.layout->addWidget(field);
    s.show();
    s.before->setFocus();
    // The label has two separate reasons to float, text in the field or focus on it. This is the
    // state with neither.
    QVERIFY(!field->labelFloats());
    field->input()->setText(QStringLiteral("a@b.c"));
    QVERIFY(field->labelFloats());
    // Clearing the text first leaves focus as the one possible reason for the label to float
    // below.
    field->input()->clear();
    QTest::keyClick(s.before, Qt::Key_Tab);
    QVERIFY(field->input()->hasFocus());
    QVERIFY(field->labelFloats());
}

QTEST_MAIN(TestFocusTargets)
#include "tst_focus_targets.moc"
