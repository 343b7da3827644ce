/*
 * Checks how the outcome of an asynchronous task travels from ui::runBound to the page that
 * started it, and how a FailureDisplay then presents a failure. The first test drives a Completion
 * by hand, so the receiver can be destroyed between the start of the task and its answer. The
 * other two build a display for one target, call it with an exception and compare the widgets and
 * the captured log. QTEST_MAIN supplies the QApplication that the widgets need.
 */
#include "core/completion.h"
#include "l10n/locale_controller.h"
#include "panel/v2board_api_exception.h"
#include "support/test_helpers.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/support/bound_task.h"
#include "ui/support/failure_display.h"

#include <QLabel>
#include <QTest>

#include <memory>

class TestBoundTask : public QObject {
    Q_OBJECT

private slots:
    void resultReachesOnlyALiveReceiver_data();
    void resultReachesOnlyALiveReceiver();
    void failureDisplays_data();
    void failureDisplays();
    void failureWithoutItsWidgetIsOnlyLogged();
};

void TestBoundTask::resultReachesOnlyALiveReceiver_data()
{
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("receiverGoes");
    QTest::newRow("value, receiver stays") << false << false;
    QTest::newRow("failure, receiver stays") << true << false;
    QTest::newRow("value, receiver gone") << false << true;
    QTest::newRow("failure, receiver gone") << true << true;
}

void TestBoundTask::resultReachesOnlyALiveReceiver()
{
    QFETCH(bool, fails);
    QFETCH(bool, receiverGoes);
    auto page = std::make_unique<QWidget>();
    Completion<int> answer;
    // These start values stay as they are unless a callback runs, so the same two comparisons
    // cover delivery and silence.
    int value = 0;
    QString failure;
    ui::runBound(
        page.get(), answer.wait(), [&](int v) { value = v; },
        [&](std::exception_ptr e) { failure = failureLogText(e); });
    // The receiver goes after the task has started but before it is answered, the gap in which a
    // callback could reach a dead page.
    if (receiverGoes)
        page.reset();
    if (fails)
        answer.fail(std::make_exception_ptr(PlainException(QStringLiteral("refused"))));
    else
        answer.complete(42);
    // A turn of the event loop lets an answer that is delivered through it arrive before the
    // comparisons.
    QTest::qWait(0);
    QCOMPARE(value, !fails && !receiverGoes ? 42 : 0);
    QCOMPARE(failure, fails && !receiverGoes ? QStringLiteral("Exception: refused") : QString());
}

void TestBoundTask::failureDisplays_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    QTest::newRow("snack bar, panel message") << "snackBar"
                                              << "zh"
                                              << "余额不足";
    QTest::newRow("inline, time-out in English") << "inline"
                                                 << "en"
                                                 << "Request timed out. Please try again later";
    QTest::newRow("nothing") << "nothing"
                             << "zh"
                             << "";
}

void TestBoundTask::failureDisplays()
{
    QFETCH(QString, target);
    QFETCH(QString, code);
    QFETCH(QString, shown);
    tst::TempFolders folders;
    tst::await(LocaleController::setCode(code));
    QWidget window;
    window.resize(500, 400);
    auto* line = new QLabel(&window);
    // Hidden explicitly, because otherwise the label would appear together with the window and the
    // inline check would pass without the display doing anything.
    line->hide();
    window.show();
    tst::LogCapture log;

    // The expected text picks the exception: only the English row starts with "Request", so the
    // "nothing" row raises the panel exception too.
    const bool timeout = shown.startsWith(u"Request");
    const std::exception_ptr error = timeout
        ? std::make_exception_ptr(TimeoutError())
        : std::make_exception_ptr(V2BoardApiException(500, QStringLiteral("余额不足"), QStringLiteral("{}")));
    const FailureDisplay display = target == u"snackBar" ? FailureDisplay::snackBar(line)
        : target == u"inline"                            ? FailureDisplay::inlineLine(line)
                                                         : FailureDisplay::nothing();
    display(error);

    SnackBarHost* bars = SnackBarHost::of(&window);
    QCOMPARE(bars->isShowing() ? bars->currentText() : QString(), target == u"snackBar" ? shown : QString());
    if (bars->isShowing())
        QCOMPARE(bars->currentKind(), SnackBarHost::Kind::error);
    QCOMPARE(line->isVisible(), target == u"inline");
    QCOMPARE(line->isVisible() ? line->text() : QString(), target == u"inline" ? shown : QString());
    if (line->isVisible())
        QCOMPARE(line->textFormat(), Qt::PlainText);
    // The failure's own text goes to the log in every case.
    QVERIFY(!log.lines().isEmpty());
    tst::await(LocaleController::setCode(QString()));
}

void TestBoundTask::failureWithoutItsWidgetIsOnlyLogged()
{
    auto* line = new QLabel;
    const FailureDisplay display = FailureDisplay::inlineLine(line);
    // The display was built while the label existed, so the call below has to notice that its
    // target is gone and leave just one log line.
    delete line;
    tst::LogCapture log;
    display(std::make_exception_ptr(PlainException(QStringLiteral("late"))));
    QCOMPARE(log.lines().size(), 1);
}

QTEST_MAIN(TestBoundTask)
#include "tst_bound_task.moc"
