#pragma once

#include "support/gallery.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tst {

// A test whose functions shoot into one gallery, made before the first and closed after the last.
class GalleryTest : public QObject {
    Q_OBJECT

public:
    explicit GalleryTest(QString folder);
    ~GalleryTest() override;

protected:
    Gallery& pictures() { return *gallery_; }

private slots:
    void initTestCase();
    void cleanupTestCase();

private:
    QString folder_;
    std::unique_ptr<Gallery> gallery_;
};

} // namespace tst
