#include "platform/linux/proc_process_table.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

// Real processes: copies of /bin/sleep under the names and folders the quit path cares about.
// The table is narrowed to executables inside this test's temporary folder, so nothing else on
// the machine is ever touched.
class TestProcProcessTable : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void killUnderFoldersEndsOnlyOurCores();
    void killImageEndsTheNameAnywhere();
    void killImageWithTreeEndsTheChildren();
    void isImageRunningIgnoresTheExeSuffix();

private:
    QProcess* launch(const QString& relativePath, const QStringList& args = {QStringLiteral("600")});
    bool running(QProcess* p) const { return p->state() != QProcess::NotRunning; }
    ProcProcessTable table() const;

    std::unique_ptr<QTemporaryDir> root_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

void TestProcProcessTable::init()
{
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
}

void TestProcProcessTable::cleanup()
{
    for (auto& p : processes_) {
        if (running(p.get())) {
            p->kill();
            p->waitForFinished(10000);
        }
    }
    processes_.clear();
    root_.reset();
}

QProcess* TestProcProcessTable::launch(const QString& relativePath, const QStringList& args)
{
    const QString path = root_->filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFile::exists(path)) {
        QFile::copy(QStringLiteral("/bin/sleep"), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    auto p = std::make_unique<QProcess>();
    p->start(path, args);
    if (!p->waitForStarted(10000))
        qFatal("cannot start %s", qPrintable(path));
    processes_.push_back(std::move(p));
    return processes_.back().get();
}

ProcProcessTable TestProcProcessTable::table() const
{
    const QString prefix = QFileInfo(root_->path()).canonicalFilePath() + u'/';
    return ProcProcessTable([prefix](const ProcProcessTable::Entry& e) { return e.executable.startsWith(prefix); });
}

void TestProcProcessTable::killUnderFoldersEndsOnlyOurCores()
{
    QProcess* progXray = launch("prog/xray");
    QProcess* deepXray = launch("prog/bin/xray");
    QProcess* supportSingbox = launch("support/sing-box");
    QProcess* siblingXray = launch("prog-beta/xray");
    QProcess* outsideXray = launch("other/xray");
    QProcess* otherName = launch("prog/xray-helper");

    tst::await(table().killUnderFolders({"xray", "sing-box"}, {root_->filePath("prog"), root_->filePath("support/")}));

    for (QProcess* p : {progXray, deepXray, supportSingbox})
        QTRY_VERIFY_WITH_TIMEOUT(!running(p), 10000);
    QVERIFY(running(siblingXray));
    QVERIFY(running(outsideXray));
    QVERIFY(running(otherName));
}

void TestProcProcessTable::killImageEndsTheNameAnywhere()
{
    QProcess* a = launch("support/sing-box");
    QProcess* b = launch("elsewhere/sing-box");
    QProcess* xray = launch("prog/xray");

    const ProcessResult r = tst::await(table().killImage("sing-box.exe"));
    QVERIFY(r.started);
    QCOMPARE(r.exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!running(a) && !running(b), 10000);
    QVERIFY(running(xray));

    QCOMPARE(tst::await(table().killImage("sing-box.exe")).exitCode, 128);
}

void TestProcProcessTable::killImageWithTreeEndsTheChildren()
{
    // A shell named like a core, with a child of another name.
    const QString shell = root_->filePath("tree/xray");
    QDir().mkpath(root_->filePath("tree"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sh"), shell));
    launch("tree/helper", {QStringLiteral("0")}); // places a copy of sleep to run as the child
    QFile::setPermissions(shell, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess* parent = launch("tree/xray", {"-c", root_->filePath("tree/helper") + " 600 & echo started; wait"});
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += parent->readAllStandardOutput()).contains("started"), 10000);

    auto childAlive = [this] {
        for (const auto& e : table().entries())
            if (e.name == QStringLiteral("helper"))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(childAlive(), 10000);
    tst::await(table().killImage("xray.exe", true));
    QTRY_VERIFY_WITH_TIMEOUT(!running(parent), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!childAlive(), 10000);
}

void TestProcProcessTable::isImageRunningIgnoresTheExeSuffix()
{
    QProcess* p = launch("prog/xray");
    QVERIFY(tst::await(table().isImageRunning("xray.exe")));
    QVERIFY(tst::await(table().isImageRunning("xray")));
    QVERIFY(!tst::await(table().isImageRunning("sing-box.exe")));
    p->kill();
    QTRY_VERIFY_WITH_TIMEOUT(!running(p), 10000);
    QVERIFY(!tst::await(table().isImageRunning("xray.exe")));
}

QTEST_MAIN(TestProcProcessTable)
#include "tst_proc_process_table.moc"
