// The list editor with 2,000 entries in one list: opening it, a search that leaves about a tenth
// of them, and clearing that search. Each step is timed until its rows are laid out and painted.
#include "routing/routing_store.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/screens/routing/custom_rules_controller.h"
#include "ui/screens/routing/custom_rules_screen.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tst::ScreenRig rig;
    RoutingStore& store = RoutingStore::instance();
    tst::await(store.load());
    QList<CustomEntry> entries;
    for (int i = 0; i < RoutingStore::maxLiveEntries; ++i)
        entries << CustomEntry(
            QStringLiteral("host%1.example.com").arg(i), EntryKind::domainSuffix, RuleAction::direct);
    tst::await(store.save(store.settings().copyWith({.entries = entries})));

    QElapsedTimer t;
    t.start();
    auto* page = rig.show(new CustomRulesScreen(RuleAction::direct));
    rig.settle();
    const qint64 open = t.restart();
    page->controller().setQuery(QStringLiteral("host1"));
    rig.settle();
    const qint64 search = t.restart();
    page->controller().setQuery({});
    rig.settle();
    const qint64 clear = t.restart();
    std::printf("open %lld ms, search %lld ms, search cleared %lld ms (%d entries)\n", (long long)open,
        (long long)search, (long long)clear, int(entries.size()));
    return 0;
}
