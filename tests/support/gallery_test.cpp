/*
 * Builds the gallery in initTestCase, which Qt Test runs before the test functions, and destroys
 * it in cleanupTestCase.
 */
#include "support/gallery_test.h"

namespace tst {

GalleryTest::GalleryTest(QString folder)
    : folder_(std::move(folder))
{
}

GalleryTest::~GalleryTest() = default;

void GalleryTest::initTestCase()
{
    gallery_ = std::make_unique<Gallery>(folder_);
}

void GalleryTest::cleanupTestCase()
{
    gallery_.reset();
}

} // namespace tst
