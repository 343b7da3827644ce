// The holder that follows its child's height: where a resize starts and ends, what follows at once,
// and a change during a resize. Resizes run for ten seconds, so none ends by itself here.
#include "ui/kit/animated_size.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// A window with the holder over a column of rows and a line below it that must never be covered.
struct Stage {
    QWidget window;
    QWidget* column = new QWidget;
    QList<QWidget*> rows;
    QLabel* wrapping = nullptr;
    AnimatedSize* sizer = nullptr;
    QLabel* below = new QLabel(QStringLiteral("below"));

    Stage()
    {
        auto* inner = new QVBoxLayout(column);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(10);
        for (int i = 0; i < 3; ++i) {
            auto* row = new QWidget;
            row->setFixedHeight(40);
            inner->addWidget(row);
            rows << row;
        }
        rows.last()->hide();
        wrapping = new QLabel(QString(40, u'w').replace(u'w', QStringLiteral("word ")));
        wrapping->setWordWrap(true);
        inner->addWidget(wrapping);
        sizer = new AnimatedSize(column, 10s);
        auto* outer = new QVBoxLayout(&window);
        outer->addWidget(sizer);
        outer->addWidget(below);
        outer->addStretch(1);
        window.resize(300, 600);
    }

    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

// Lets the layout follow without letting time pass: posted events only, no timers.
void layOut()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents();
}

void verifyClear(const Stage& s)
{
    QVERIFY(s.below->geometry().top() >= s.sizer->geometry().bottom());
    QCOMPARE(s.column->geometry(), QRect(0, 0, s.sizer->width(), s.sizer->targetHeight()));
}

} // namespace

class TestAnimatedSize : public QObject {
    Q_OBJECT

private slots:
    void growsAndShrinksFromWhereItStands();
    void followsAtOnce_data();
    void followsAtOnce();
    void changeBackDuringAResizeEndsIt();
};

void TestAnimatedSize::growsAndShrinksFromWhereItStands()
{
    Stage s;
    QVERIFY(s.show());
    layOut();
    // Showing is not a change.
    QVERIFY(!s.sizer->running());
    const int start = s.sizer->height();
    QCOMPARE(start, s.sizer->targetHeight());

    QSignalSpy finished(s.sizer, &AnimatedSize::finished);
    s.rows.last()->show();
    layOut();
    QVERIFY(s.sizer->running());
    QCOMPARE(s.sizer->height(), start);
    QCOMPARE(s.sizer->targetHeight(), start + 50);
    verifyClear(s);

    // Shrinking mid-way goes on from the height on screen.
    s.rows[1]->hide();
    s.rows[2]->hide();
    layOut();
    QVERIFY(s.sizer->running());
    QCOMPARE(s.sizer->height(), start);
    QCOMPARE(s.sizer->targetHeight(), start - 50);
    s.sizer->finish();
    layOut();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(s.sizer->height(), start - 50);
    verifyClear(s);
}

void TestAnimatedSize::followsAtOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("animation off") << "off";
    QTest::newRow("holder hidden") << "hidden";
    QTest::newRow("new width") << "width";
    QTest::newRow("hidden during a resize") << "hide while running";
    QTest::newRow("animation switched off during a resize") << "off while running";
}

void TestAnimatedSize::followsAtOnce()
{
    QFETCH(QString, how);
    Stage s;
    QVERIFY(s.show());
    layOut();
    if (how == u"off")
        s.sizer->setAnimated(false);
    if (how == u"hidden")
        s.sizer->hide();
    if (how == u"width") {
        // The wrapped text takes fewer lines in a wider window.
        const int before = s.sizer->height();
        s.window.resize(700, 600);
        layOut();
        QVERIFY(s.sizer->height() < before);
    } else {
        s.rows.last()->show();
        layOut();
    }
    if (how == u"hide while running" || how == u"off while running") {
        QVERIFY(s.sizer->running());
        if (how == u"hide while running")
            s.sizer->hide();
        else
            s.sizer->setAnimated(false);
    }
    if (how.startsWith(u"hid"))
        s.sizer->show();
    layOut();
    QVERIFY(!s.sizer->running());
    QCOMPARE(s.sizer->height(), s.sizer->targetHeight());
    verifyClear(s);
}

void TestAnimatedSize::changeBackDuringAResizeEndsIt()
{
    Stage s;
    QVERIFY(s.show());
    layOut();
    const int start = s.sizer->height();
    QSignalSpy finished(s.sizer, &AnimatedSize::finished);
    s.rows.last()->show();
    layOut();
    QVERIFY(s.sizer->running());
    s.rows.last()->hide();
    layOut();
    QVERIFY(!s.sizer->running());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(s.sizer->height(), start);
    verifyClear(s);
}

QTEST_MAIN(TestAnimatedSize)
#include "tst_animated_size.moc"
