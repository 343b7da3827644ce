#pragma once

#include <QObject>

namespace tst {

// Opens when told: a wait that lasts until the test ends it (or for ever), awaited through
// qCoro(&gate, &tst::Gate::opened).
class Gate final : public QObject {
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

} // namespace tst
