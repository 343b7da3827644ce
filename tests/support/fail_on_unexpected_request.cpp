// Linked into every test program: a request that no route of a fake panel takes fails the running
// test function, and deferred deletes are carried out before the application goes. The fake panel
// itself knows nothing of QtTest, so the demo panel can use it too.
#include "support/fake_panel.h"

#include <QCoreApplication>
#include <QTest>

namespace {

const bool installed = [] {
    tst::FakePanel::setUnexpectedReporter([](const QString& what) {
        if (QTest::currentTestFunction())
            QTest::qFail(qPrintable(QStringLiteral("fake panel: unexpected request ") + what), __FILE__, __LINE__);
    });
    return true;
}();

// What a test's last moments handed to deleteLater (a request's network manager among them, whose
// thread would otherwise still be running while the process exits) is deleted while the
// application still exists.
void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void installFlush()
{
    qAddPostRoutine(flushDeferredDeletes);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installFlush)
