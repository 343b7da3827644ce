#include "core/completion.h"
#include "l10n/locale_controller.h"
#include "panel/v2board_api_exception.h"
#include "support/test_helpers.h"
#include "ui/support/list_tab_loader.h"

#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

// A screen controller's stand-in: the loader and what its loads kept.
class Owner final : public QObject {
public:
    explicit Owner(int slotCount)
        : loads(
            slotCount, [this] { ++changes; }, QStringLiteral("[Lists]"))
    {
    }

    QCoro::Task<> load(int slot, Completion<QList<int>> answer)
    {
        return loads.load(
            this, slot, [answer] { return answer.wait(); },
            [this, slot](QList<int> list) {
                kept.append({slot, list});
            });
    }

    ListTabLoader loads;
    int changes = 0;
    QList<std::pair<int, QList<int>>> kept;
};

using Kept = QList<std::pair<int, QList<int>>>;

} // namespace

class TestListTabLoader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void onlyTheNewestLoadOfASlotIsKept_data();
    void onlyTheNewestLoadOfASlotIsKept();
    void failures_data();
    void failures();
    void nothingIsTouchedOnceTheOwnerIsGone();

private:
    std::unique_ptr<tst::TempFolders> folders_;
};

void TestListTabLoader::initTestCase()
{
    folders_ = std::make_unique<tst::TempFolders>();
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
}

void TestListTabLoader::onlyTheNewestLoadOfASlotIsKept_data()
{
    QTest::addColumn<int>("slotCount");
    QTest::addColumn<int>("secondSlot");
    QTest::addColumn<bool>("secondAnswersFirst");
    QTest::addColumn<Kept>("kept");
    QTest::newRow("one slot, answers in order") << 1 << 0 << false << Kept {{0, {2}}};
    QTest::newRow("one slot, the earlier answer last") << 1 << 0 << true << Kept {{0, {2}}};
    QTest::newRow("a slot each, answers in order") << 2 << 1 << false << Kept {{0, {1}}, {1, {2}}};
    QTest::newRow("a slot each, the earlier answer last") << 2 << 1 << true << Kept {{1, {2}}, {0, {1}}};
}

void TestListTabLoader::onlyTheNewestLoadOfASlotIsKept()
{
    QFETCH(int, slotCount);
    QFETCH(int, secondSlot);
    QFETCH(bool, secondAnswersFirst);
    QFETCH(Kept, kept);
    Owner owner(slotCount);
    Completion<QList<int>> first;
    Completion<QList<int>> second;
    auto firstLoad = owner.load(0, first);
    auto secondLoad = owner.load(secondSlot, second);
    QVERIFY(owner.loads.loading());
    if (secondAnswersFirst) {
        second.complete({2});
        QVERIFY(owner.loads.loading());
        first.complete({1});
    } else {
        first.complete({1});
        QVERIFY(owner.loads.loading());
        second.complete({2});
    }
    tst::await(std::move(firstLoad));
    tst::await(std::move(secondLoad));
    QVERIFY(!owner.loads.loading());
    QCOMPARE(owner.kept, kept);
    // The start and the end of each load, also of one whose answer came too late.
    QCOMPARE(owner.changes, 4);
}

void TestListTabLoader::failures_data()
{
    QTest::addColumn<bool>("fromThePanel");
    QTest::addColumn<bool>("superseded");
    QTest::addColumn<std::optional<QString>>("error");
    QTest::addColumn<QString>("logged");
    QTest::newRow("the panel's message") << true << false << std::optional<QString>(QStringLiteral("请求过于频繁"))
                                         << "[Lists] 请求过于频繁";
    QTest::newRow("anything else") << false << false << std::optional<QString>(QStringLiteral("加载失败"))
                                   << "[Lists] socket";
    // Not shown, but a failure all the same.
    QTest::newRow("a failure a later load replaced")
        << true << true << std::optional<QString>() << "[Lists] 请求过于频繁";
}

void TestListTabLoader::failures()
{
    QFETCH(bool, fromThePanel);
    QFETCH(bool, superseded);
    QFETCH(std::optional<QString>, error);
    QFETCH(QString, logged);
    tst::LogCapture log;
    Owner owner(1);
    Completion<QList<int>> failing;
    auto failingLoad = owner.load(0, failing);
    Completion<QList<int>> later;
    std::optional<QCoro::Task<>> laterLoad;
    if (superseded)
        laterLoad = owner.load(0, later);
    if (fromThePanel)
        failing.fail(std::make_exception_ptr(V2BoardApiException(429, QStringLiteral("请求过于频繁"))));
    else
        failing.fail(std::make_exception_ptr(std::runtime_error("socket")));
    tst::await(std::move(failingLoad));
    QCOMPARE(owner.loads.error(), error);
    QCOMPARE(log.lines(), QStringList {logged});
    if (laterLoad) {
        later.complete({3});
        tst::await(std::move(*laterLoad));
    }
    QCOMPARE(owner.kept, superseded ? Kept({{0, {3}}}) : Kept());
    // A new load takes the failure away while it runs.
    Completion<QList<int>> again;
    auto againLoad = owner.load(0, again);
    QVERIFY(!owner.loads.error());
    again.complete({4});
    tst::await(std::move(againLoad));
    QVERIFY(!owner.loads.error());
}

void TestListTabLoader::nothingIsTouchedOnceTheOwnerIsGone()
{
    auto owner = std::make_unique<Owner>(1);
    Completion<QList<int>> answer;
    auto load = owner->load(0, answer);
    owner.reset();
    answer.complete({1});
    tst::await(std::move(load));
}

QTEST_MAIN(TestListTabLoader)
#include "tst_list_tab_loader.moc"
