// Linked into every test program: a request that no route of a fake panel takes fails the running
// test function. The fake panel itself knows nothing of QtTest, so the demo panel can use it too.
#include "support/fake_panel.h"

#include <QTest>

namespace {

const bool installed = [] {
    tst::FakePanel::setUnexpectedReporter([](const QString& what) {
        if (QTest::currentTestFunction())
            QTest::qFail(qPrintable(QStringLiteral("fake panel: unexpected request ") + what), __FILE__, __LINE__);
    });
    return true;
}();

} // namespace
