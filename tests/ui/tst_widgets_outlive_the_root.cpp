#include "support/screen_rig.h"
#include "ui/kit/overlay_host.h"
#include "ui/screens/invite/invite_screen.h"
#include "ui/screens/nodes/node_picker_sheet.h"
#include "ui/screens/plans/redeem_gift_dialog.h"

#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>

// The program's window is destroyed at the end of main, after the composition root and every
// service it made have gone; what is still open on it then (a sheet or a dialog in the window's
// overlay layer) is destroyed with it. Its destructor must not ask for a service: that ends the
// process.
class TestWidgetsOutliveTheRoot final : public QObject {
    Q_OBJECT

private slots:
    void destroyedAfterTheRoot_data();
    void destroyedAfterTheRoot();
};

using MakeWidget = std::function<QWidget*(QWidget* window)>;
Q_DECLARE_METATYPE(MakeWidget)

void TestWidgetsOutliveTheRoot::destroyedAfterTheRoot_data()
{
    QTest::addColumn<MakeWidget>("make");
    QTest::newRow("node picker") << MakeWidget([](QWidget* w) { return new NodePickerSheet({}, w); });
    QTest::newRow("invite page") << MakeWidget([](QWidget* w) { return new InviteScreen(w); });
    QTest::newRow("gift card dialog") << MakeWidget([](QWidget* w) { return new RedeemGiftDialog({}, w); });
}

void TestWidgetsOutliveTheRoot::destroyedAfterTheRoot()
{
    QFETCH(MakeWidget, make);
    auto rig = std::make_unique<tst::ScreenRig>();
    // A window of its own, as the host's is: it outlives the rig's root.
    auto window = std::make_unique<QWidget>();
    window->resize(800, 600);
    QPointer<QWidget> widget = make(window.get());
    widget->resize(window->size());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    rig->settle();

    rig.reset();
    QVERIFY(widget);
    window.reset();
    QVERIFY(!widget);
}

QTEST_MAIN(TestWidgetsOutliveTheRoot)
#include "tst_widgets_outlive_the_root.moc"
