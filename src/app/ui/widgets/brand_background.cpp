#include "ui/widgets/brand_background.h"

#include "platform/folders.h"
#include "ui/kit/accessible_name.h"
#include "ui/widgets/animated_mesh_background.h"

#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>

namespace {

// The dim layer over the mesh fallback.
class DimLayer final : public QWidget {
public:
    explicit DimLayer(qreal dim)
        : dim_(dim)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, qRound(qBound<qreal>(0, dim_, 1) * 255)));
    }

private:
    qreal dim_;
};

// The file's bytes and the picture's size; none when it cannot be read as a picture.
std::pair<QByteArray, QSize> loadPicture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = file.readAll();
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!reader.canRead() || size.isEmpty())
        return {};
    return {std::move(data), size};
}

// Decodes straight to `size` (a JPEG is scaled while it is decoded, which is quick and needs no
// full-size copy).
QImage decodeAt(QByteArray data, QSize size)
{
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    reader.setScaledSize(size);
    return reader.read();
}

} // namespace

BrandBackground::BrandBackground(QString image, qreal dim, QWidget* parent)
    : QWidget(parent)
    , image_(std::move(image))
    , dim_(dim)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    kit::setAccessibleName(this, QString());
}

int BrandBackground::widthClass(qreal logicalWidth, qreal devicePixelRatio)
{
    // Rounded first: 1000 × 1.92 is 1920 physical pixels, however the product rounds.
    return qRound64(logicalWidth * devicePixelRatio * 1000.0) > 1920'000 ? 2560 : 1920;
}

QString BrandBackground::assetPath(const QString& image, int widthClass)
{
    return Folders::assets() + QStringLiteral("/images/") + image + u'_' + QString::number(widthClass)
        + QStringLiteral(".jpg");
}

void BrandBackground::choose()
{
    const int wanted = widthClass(width(), devicePixelRatioF());
    if (wanted == wantedClass_ && (shownClass_ != 0 || mesh_))
        return;
    wantedClass_ = wanted;
    auto [next, nextSize] = loadPicture(assetPath(image_, wanted));
    if (next.isEmpty()) {
        // Keep a picture already on screen; with none, the mesh stands in.
        if (picture_.isNull())
            useMesh(true);
        return;
    }
    // The old picture stays until this moment, so a switch shows no blank frame.
    picture_ = std::move(next);
    pictureSize_ = nextSize;
    scaled_ = QPixmap();
    shownClass_ = wanted;
    useMesh(false);
    update();
}

void BrandBackground::useMesh(bool on)
{
    if (on && !mesh_) {
        mesh_ = new AnimatedMeshBackground(new DimLayer(dim_), this);
        mesh_->setGeometry(rect());
        mesh_->lower();
        mesh_->show();
        shownClass_ = 0;
    } else if (!on && mesh_) {
        mesh_->deleteLater();
        mesh_ = nullptr;
    }
}

void BrandBackground::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    choose();
}

void BrandBackground::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scaled_ = QPixmap();
    if (mesh_)
        mesh_->setGeometry(rect());
    choose();
}

bool BrandBackground::event(QEvent* event)
{
    if (event->type() == QEvent::ScreenChangeInternal) {
        scaled_ = QPixmap();
        choose();
    }
    if (event->type() == QEvent::ChildAdded && mesh_)
        mesh_->lower();
    return QWidget::event(event);
}

void BrandBackground::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    if (mesh_ || picture_.isEmpty()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    const qreal dpr = devicePixelRatioF();
    const QSize target = (QSizeF(size()) * dpr).toSize();
    if (target.isEmpty())
        return;
    if (scaled_.isNull() || scaled_.size() != target) {
        // Cover: scale to fill, crop the overflow around the centre. The dim layer is part of the
        // picture, so a repaint is a plain copy.
        const QImage cover = decodeAt(picture_, pictureSize_.scaled(target, Qt::KeepAspectRatioByExpanding));
        if (!cover.isNull()) {
            scaled_ = QPixmap::fromImage(cover.copy((cover.width() - target.width()) / 2,
                (cover.height() - target.height()) / 2, target.width(), target.height()));
            QPainter dim(&scaled_);
            dim.fillRect(scaled_.rect(), QColor(0, 0, 0, qRound(qBound<qreal>(0, dim_, 1) * 255)));
            dim.end();
            scaled_.setDevicePixelRatio(dpr);
        }
    }
    if (scaled_.isNull() || scaled_.size() != target) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    // One rectangle at a time: under a clip of many rectangles a copy takes the general path,
    // which hands tall areas to Qt's worker threads on every frame.
    for (const QRect& r : event->region()) {
        p.setClipRect(r);
        p.drawPixmap(0, 0, scaled_);
    }
}
