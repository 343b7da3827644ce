// A failed connect in words: the failures the engine catches keep their own text (without the
// exception's prefix), and a kind without words leaves the reason empty rather than saying nothing.
#include "core/errors.h"
#include "engine/unusable_node_error.h"
#include "l10n/locale_controller.h"
#include "support/test_helpers.h"
#include "ui/support/connect_failure_text.h"

#include <QTest>

using Failure = ConnectOutcome::Failure;

// Each row names a language, a failure kind and the text of the caught exception. The test builds
// a ConnectOutcome from them and compares the worded message with the row.
class TestConnectFailureText : public QObject {
    Q_OBJECT

private slots:
    void init();
    void thrownFailuresKeepTheirWords_data();
    void thrownFailuresKeepTheirWords();

private:
    std::unique_ptr<tst::TempFolders> folders_;
};

void TestConnectFailureText::init()
{
    // Dropping the old folders first keeps two sets from existing at once: a plain assignment
    // would build the new set before destroying the old one.
    folders_.reset();
    folders_ = std::make_unique<tst::TempFolders>();
}

void TestConnectFailureText::thrownFailuresKeepTheirWords_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("thrown"); // "plain:…" a plain exception, "node:…" an unusable node; "" none
    QTest::addColumn<QString>("message");
    QTest::newRow("document not written")
        << "zh" << Failure::configNotWritten << "plain:Cannot write /s/bin/config.json: No space left on device"
        << "无法写入连接配置：Cannot write /s/bin/config.json: No space left on "
           "device。请检查磁盘空间和文件夹权限";
    QTest::newRow("document not written, in English")
        << "en" << Failure::configNotWritten << "plain:Cannot write /s/bin/config.json: No space left on device"
        << "Cannot write the connection settings: Cannot write /s/bin/config.json: No space left on device. Check the "
           "free disk space and the folder's permissions";
    QTest::newRow("node the core cannot carry") << "zh" << Failure::failed << "node:不支持该节点协议：foo"
                                                << "不支持该节点协议：foo";
    // With a general failure and no exception there is nothing to quote, so the expected message
    // is empty. The next row also has no exception, but its kind brings its own words.
    QTest::newRow("nothing caught") << "zh" << Failure::failed << ""
                                    << "";
    QTest::newRow("taken port") << "en" << Failure::portTaken << ""
                                << "A local port is taken by another program. Close the program that holds the port "
                                   "and try again";
}

void TestConnectFailureText::thrownFailuresKeepTheirWords()
{
    QFETCH(QString, language);
    QFETCH(Failure, failure);
    QFETCH(QString, thrown);
    QFETCH(QString, message);
    // The language has to be in place before the message is built, so the switch is awaited here.
    tst::await(LocaleController::setCode(language));
    std::exception_ptr error;
    // The prefix picks the exception type and is cut off: mid(6) drops "plain:" and mid(5) drops
    // "node:". An empty string matches neither and leaves the pointer null, meaning nothing was
    // caught.
    if (thrown.startsWith(u"plain:"))
        error = std::make_exception_ptr(PlainException(thrown.mid(6)));
    else if (thrown.startsWith(u"node:"))
        error = std::make_exception_ptr(UnusableNodeError(thrown.mid(5)));
    const ConnectOutcome outcome = ConnectOutcome::failure(failure, error);
    QCOMPARE(connectfailure::message(outcome), message);
    QVERIFY(!connectfailure::reason(outcome).startsWith(u"Exception"));
}

QTEST_GUILESS_MAIN(TestConnectFailureText)
#include "tst_connect_failure_text.moc"
