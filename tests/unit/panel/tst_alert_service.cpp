/*
 * Checks which reminder the alert service shows for a plan's traffic and expiry, what the dialog
 * says, and which time stamps it leaves in the preferences. Most tests go through check(), which
 * queues a look at the page, starts one service call and waits; the queued look reads the open
 * dialog and presses its button so that the call can finish. Time comes from an overridden clock
 * that moves only when a test moves it, so stamps compare exactly. Folders, clock and page are
 * made anew for each case.
 */
#include "l10n/locale_controller.h"
#include "panel/alert_service.h"
#include "platform/preferences.h"
#include "support/test_helpers.h"
#include "ui/kit/overlay_host.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/reminder_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

// Lets the enum be a column type of the data table and be read back with QFETCH.
Q_DECLARE_METATYPE(ReminderDialog::Icon)

namespace {
// Milliseconds, like the clock and the stamps: a day is 24 * 60 * 60'000 = 86'400'000.
constexpr qint64 minute = 60'000;
constexpr qint64 hour = 60 * minute;
constexpr qint64 day = 24 * hour;
// The preference keys under which the service keeps the time of its last reminders; the tests read
// and write them directly.
const QString trafficKey = QString::fromLatin1(AlertService::lastTrafficKey);
const QString expiryKey = QString::fromLatin1(AlertService::lastExpiryKey);

// What one check showed.
struct Seen {
    bool result = false;
    bool dialog = false;
    QString title;
    QString message;
    QString button;
    ReminderDialog::Icon icon = ReminderDialog::Icon::errorOutline;
    QColor color;
    bool modal = false;
    QWidget* parent = nullptr;
    QStringList labels;
};

// Runs one check; a dialog that opens is read and closed with its button, as a user would.
Seen check(QWidget* page, qint64 expiryMs, qint64 transferEnable, qint64 used)
{
    Seen seen;
    QObject guard; // drops the pending look when no dialog opened
    // Queued before the service call, so it fires once await() runs the event loop. It looks a
    // single time: the dialog has to be open by then.
    QTimer::singleShot(0, &guard, [&] {
        // A page deleted beforehand arrives as null, through the QPointer in
        // goneOrHiddenPageCountsAsShown().
        if (!page)
            return;
        for (ReminderDialog* d : page->findChildren<ReminderDialog*>()) {
            OverlayHost* host = OverlayHost::of(page);
            // A dialog closed by an earlier check may still be a child of the page until it is
            // deleted; only the open one counts.
            if (!host->isOpen(d))
                continue;
            seen.dialog = true;
            seen.title = d->title();
            seen.message = d->message();
            seen.button = d->closeButton()->label();
            seen.icon = d->icon();
            seen.color = d->iconColor();
            seen.modal = host->topContent() == d;
            seen.parent = d->window();
            for (QLabel* l : d->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    seen.labels << l->text();
            // Comes last, after everything has been read, because closing ends the life of the
            // dialog and lets the awaited call go on.
            d->closeButton()->activate();
        }
    });
    // The service takes the expiry in seconds. The clock's start and the offsets used here are
    // whole seconds, so the division loses nothing: one second from the start gives 1'735'000'001.
    seen.result = tst::await(AlertService::instance().checkAndShowAlert(
        ReminderDialog::presenterOver(page), expiryMs / 1000, transferEnable, used));
    return seen;
}

// Empty when no reminder of that kind has been stamped yet.
std::optional<qint64> stamp(const QString& key)
{
    return Preferences::instance().getInt(key);
}
} // namespace

class TestAlertService : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reminder_data();
    void reminder();
    void bothDueShowsTrafficThenExpiry();
    void expiredPlanRemindsEachDay();
    void goneOrHiddenPageCountsAsShown_data();
    void goneOrHiddenPageCountsAsShown();
    void dialogTextsInEnglish();
    void closingThePageEndsTheWait();

private:
    std::unique_ptr<tst::TempFolders> folders_;
    std::unique_ptr<tst::ClockOverride> clock_;
    std::unique_ptr<QWidget> page_;
    // The time at the start of the case; it does not follow clock_->advance().
    qint64 now_ = 0;
};

void TestAlertService::init()
{
    folders_ = std::make_unique<tst::TempFolders>();
    clock_ = std::make_unique<tst::ClockOverride>(1'735'000'000'000);
    now_ = clock_->clock().nowMs();
    page_ = std::make_unique<QWidget>();
    page_->resize(400, 300);
    // The page has to be visible, since a hidden one gets no dialog.
    page_->show();
}

void TestAlertService::cleanup()
{
    // The page goes first, while the clock and the folders it may still rely on are in place.
    page_.reset();
    clock_.reset();
    folders_.reset();
}

// A row with a dialog stamps just the reminder it showed; a row without one stamps neither and
// leaves earlier stamps as they were.
void TestAlertService::reminder_data()
{
    QTest::addColumn<qint64>("used");
    QTest::addColumn<qint64>("transfer");
    QTest::addColumn<qint64>("expiryIn"); // ms from now; negative when past
    QTest::addColumn<qint64>("trafficAgo"); // ms since the last traffic reminder; -1 for never
    QTest::addColumn<qint64>("expiryAgo"); // the same for the expiry reminder
    QTest::addColumn<QString>("title"); // "" when no dialog
    QTest::addColumn<QString>("message");
    QTest::addColumn<ReminderDialog::Icon>("icon");
    QTest::addColumn<bool>("trafficStamped");
    QTest::addColumn<bool>("expiryStamped");

    using I = ReminderDialog::Icon;
    // Thirty days keep the expiry reminder out of the traffic rows.
    const qint64 far = 30 * day;
    // Marks that no stamp is written beforehand. Other negative values are real offsets and put
    // the stamp into the future.
    const qint64 never = -1;
    QTest::newRow("80 % exactly") << qint64(80) << qint64(100) << far << never << never << "流量提醒"
                                  << "您的流量已使用 80%，请注意用量。" << I::warningTriangle << true << false;
    // Together with the row above this fixes the limit: 80 is included, 79 is not.
    QTest::newRow("79 %") << qint64(79) << qint64(100) << far << never << never << ""
                          << "" << I::errorOutline << false << false;
    // The cast comes before the product because 85 * 1073741824 does not fit into 32 bits.
    QTest::newRow("85 % of gigabytes") << qint64(85) * 1073741824 << qint64(100) * 1073741824 << far << never << never
                                       << "流量提醒"
                                       << "您的流量已使用 85%，请注意用量。" << I::warningTriangle << true << false;
    // 999 of 1000 is 99.9 %, cut down and not rounded: rounding would show 100 % while some
    // traffic is left.
    QTest::newRow("99.9 % is 99") << qint64(999) << qint64(1000) << far << never << never << "流量提醒"
                                  << "您的流量已使用 99%，请注意用量。" << I::warningTriangle << true << false;
    QTest::newRow("all used") << qint64(100) << qint64(100) << far << never << never << "流量已用尽"
                              << "您的流量已全部用完，请续费或购买新套餐以继续使用服务。" << I::errorOutline << true
                              << false;
    QTest::newRow("130 % used") << qint64(130) << qint64(100) << far << never << never << "流量已用尽"
                                << "您的流量已全部用完，请续费或购买新套餐以继续使用服务。" << I::errorOutline << true
                                << false;
    // With an allowance of 0 there is no share to work out, so even 500 used brings no reminder.
    QTest::newRow("no allowance") << qint64(500) << qint64(0) << far << never << never << ""
                                  << "" << I::errorOutline << false << false;
    QTest::newRow("24 h after the last traffic reminder")
        << qint64(90) << qint64(100) << far << 24 * hour << never << "流量提醒"
        << "您的流量已使用 90%，请注意用量。" << I::warningTriangle << true << false;
    // The pause is 24 hours inclusive: 1440 minutes in the row above are enough, 1439 are not.
    QTest::newRow("23 h 59 min after it") << qint64(90) << qint64(100) << far << 24 * hour - minute << never << ""
                                          << "" << I::errorOutline << false << false;
    // now_ - (-hour) lies one hour ahead; such a stamp holds the reminder back.
    QTest::newRow("traffic stamp in the future") << qint64(90) << qint64(100) << far << -hour << never << ""
                                                 << "" << I::errorOutline << false << false;

    // Until the expiry has passed the plan is expiring, its last hours reading as one day left.
    QTest::newRow("10 h before expiry: 1 day")
        << qint64(0) << qint64(100) << 10 * hour << never << never << "套餐即将到期"
        << "您的套餐将在 1 天后到期，请及时续费。" << I::clock << false << true;
    QTest::newRow("1 s before expiry: 1 day")
        << qint64(0) << qint64(100) << qint64(1000) << never << never << "套餐即将到期"
        << "您的套餐将在 1 天后到期，请及时续费。" << I::clock << false << true;
    // No time left already reads as expired; one second earlier, in the row above, it is still one
    // day.
    QTest::newRow("at the expiry: expired form")
        << qint64(0) << qint64(100) << qint64(0) << never << never << "套餐已到期"
        << "您的套餐已到期，请续费以继续使用服务。" << I::errorOutline << false << true;
    QTest::newRow("1 h past the expiry: expired form")
        << qint64(0) << qint64(100) << -hour << never << never << "套餐已到期"
        << "您的套餐已到期，请续费以继续使用服务。" << I::errorOutline << false << true;
    // 30 hours are 1.25 days, cut down to 1.
    QTest::newRow("30 h before expiry: 1 day")
        << qint64(0) << qint64(100) << 30 * hour << never << never << "套餐即将到期"
        << "您的套餐将在 1 天后到期，请及时续费。" << I::clock << false << true;
    // 95 hours are 3 days and 23 hours, cut down to 3 and still reminded. The next row has 96
    // hours, four whole days, and is too early.
    QTest::newRow("3 days 23 h before expiry")
        << qint64(0) << qint64(100) << 4 * day - hour << never << never << "套餐即将到期"
        << "您的套餐将在 3 天后到期，请及时续费。" << I::clock << false << true;
    QTest::newRow("4 days before expiry") << qint64(0) << qint64(100) << 4 * day << never << never << ""
                                          << "" << I::errorOutline << false << false;
    QTest::newRow("expired 3 days ago") << qint64(0) << qint64(100) << -3 * day << never << never << "套餐已到期"
                                        << "您的套餐已到期，请续费以继续使用服务。" << I::errorOutline << false << true;
    QTest::newRow("expiry reminded 23 h ago") << qint64(0) << qint64(100) << -3 * day << never << 23 * hour << ""
                                              << "" << I::errorOutline << false << false;
    QTest::newRow("expiry stamp in the future") << qint64(0) << qint64(100) << day << never << -2 * day << ""
                                                << "" << I::errorOutline << false << false;
    // 90 % would be due, but was reminded an hour ago, so the same check goes on to the expiry.
    QTest::newRow("traffic not due, expiry due")
        << qint64(90) << qint64(100) << 2 * day << hour << never << "套餐即将到期"
        << "您的套餐将在 2 天后到期，请及时续费。" << I::clock << false << true;
}

void TestAlertService::reminder()
{
    QFETCH(qint64, used);
    QFETCH(qint64, transfer);
    QFETCH(qint64, expiryIn);
    QFETCH(qint64, trafficAgo);
    QFETCH(qint64, expiryAgo);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(ReminderDialog::Icon, icon);
    QFETCH(bool, trafficStamped);
    QFETCH(bool, expiryStamped);

    tst::await(LocaleController::setCode(u"zh"_qs));
    if (trafficAgo != -1)
        Preferences::instance().setInt(trafficKey, now_ - trafficAgo);
    if (expiryAgo != -1)
        Preferences::instance().setInt(expiryKey, now_ - expiryAgo);
    // Read after the stamps are seeded, so that rows without a reminder can show that the old
    // value was not touched.
    const auto trafficBefore = stamp(trafficKey);
    const auto expiryBefore = stamp(expiryKey);

    const Seen seen = check(page_.get(), now_ + expiryIn, transfer, used);
    // Put back before the first comparison, because a failed one returns and would leave the next
    // case in Chinese.
    tst::await(LocaleController::setCode(QString()));

    QCOMPARE(seen.dialog, !title.isEmpty());
    QCOMPARE(seen.result, !title.isEmpty());
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.message, message);
    if (seen.dialog) {
        QCOMPARE(seen.icon, icon);
        QCOMPARE(seen.color, icon == ReminderDialog::Icon::errorOutline ? Theme::error : Theme::warning);
        QCOMPARE(seen.button, u"我知道了"_qs);
        QVERIFY(seen.modal);
        // The dialog's window is the page itself, so it lies inside the page and is no window of
        // its own.
        QCOMPARE(seen.parent, page_.get());
        QCOMPARE(seen.labels, (QStringList {title, message}));
    }
    // The clock stands still during the check, so a new stamp equals now_ to the millisecond.
    QCOMPARE(stamp(trafficKey), trafficStamped ? std::optional<qint64>(now_) : trafficBefore);
    QCOMPARE(stamp(expiryKey), expiryStamped ? std::optional<qint64>(now_) : expiryBefore);
    // The dialog is gone once closed.
    QTRY_VERIFY(page_->findChildren<ReminderDialog*>().isEmpty());
}

void TestAlertService::bothDueShowsTrafficThenExpiry()
{
    tst::await(LocaleController::setCode(u"zh"_qs));
    // 49 hours, which reads as 2 days.
    const qint64 expiry = now_ + 2 * day + hour;
    Seen first = check(page_.get(), expiry, 100, 85);
    QCOMPARE(first.message, u"您的流量已使用 85%，请注意用量。"_qs);
    // One check shows one dialog. The expiry was due as well but stays unstamped, which leaves it
    // for the next check.
    QCOMPARE(stamp(expiryKey), std::nullopt);

    Seen second = check(page_.get(), expiry, 100, 85);
    QCOMPARE(second.message, u"您的套餐将在 2 天后到期，请及时续费。"_qs);
    QCOMPARE(stamp(expiryKey), std::optional<qint64>(now_));

    // Both stamps now equal the current time, so nothing is due.
    Seen third = check(page_.get(), expiry, 100, 85);
    QVERIFY(!third.result);
    QVERIFY(!third.dialog);
    tst::await(LocaleController::setCode(QString()));
}

void TestAlertService::expiredPlanRemindsEachDay()
{
    tst::await(LocaleController::setCode(u"zh"_qs));
    const qint64 expiry = now_ - 3 * day;
    // Each round starts with a reminder, finds none 12 hours later, and ends 24 hours after the
    // stamp, when the next is due. The silent check in the middle must not move the stamp, or the
    // next round would fail.
    for (int d = 0; d < 3; ++d) {
        QCOMPARE(check(page_.get(), expiry, 100, 0).title, u"套餐已到期"_qs);
        clock_->advance(12 * hour);
        QVERIFY(!check(page_.get(), expiry, 100, 0).dialog);
        clock_->advance(12 * hour);
    }
    tst::await(LocaleController::setCode(QString()));
}

void TestAlertService::goneOrHiddenPageCountsAsShown_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("page deleted") << true;
    QTest::newRow("page hidden") << false;
}

void TestAlertService::goneOrHiddenPageCountsAsShown()
{
    QFETCH(bool, deleted);
    QPointer<QWidget> page = page_.get();
    if (deleted)
        page_.reset();
    else
        page_->hide();
    QCOMPARE(page.isNull(), deleted);

    // Both due: the traffic reminder is counted, and the expiry check runs on.
    const Seen seen = check(page, now_ + day, 100, 95);
    // False although both stamps are written: the result tells whether a dialog was shown. Unlike
    // with a visible page, one check uses up both reminders.
    QVERIFY(!seen.result);
    QVERIFY(!seen.dialog);
    QCOMPARE(stamp(trafficKey), std::optional<qint64>(now_));
    QCOMPARE(stamp(expiryKey), std::optional<qint64>(now_));
}

void TestAlertService::dialogTextsInEnglish()
{
    tst::await(LocaleController::setCode(u"en"_qs));
    const Seen traffic = check(page_.get(), now_ + 30 * day, 100, 85);
    // Nothing used, so only the expiry is due; 30 hours also bring up the singular "1 day".
    const Seen expiry = check(page_.get(), now_ + 30 * hour, 100, 0);
    tst::await(LocaleController::setCode(QString()));
    QCOMPARE(traffic.title, u"Traffic reminder"_qs);
    QCOMPARE(traffic.message, u"You have used 85% of your traffic. Please keep an eye on usage."_qs);
    QCOMPARE(traffic.button, u"Got it"_qs);
    QCOMPARE(expiry.title, u"Plan expiring soon"_qs);
    QCOMPARE(expiry.message, u"Your plan expires in 1 day. Please renew in time."_qs);
}

void TestAlertService::closingThePageEndsTheWait()
{
    // The page goes while its reminder is open (the user signs out): the check still completes.
    QTimer::singleShot(0, page_.get(), [this] {
        QVERIFY(page_->findChild<ReminderDialog*>());
        // Takes the open dialog along while the service still waits for it to be closed.
        page_.reset();
    });
    // The presenter is made before the event loop runs, while the page exists. The result is true
    // because the dialog did open, though nobody pressed its button.
    QVERIFY(tst::await(AlertService::instance().checkAndShowAlert(
        ReminderDialog::presenterOver(page_.get()), now_ / 1000 + 3600, 100, 0)));
    QVERIFY(!page_);
    QCOMPARE(stamp(expiryKey), std::optional<qint64>(now_));
}

// The tests show real widgets, which need the application object this macro creates.
QTEST_MAIN(TestAlertService)
#include "tst_alert_service.moc"
