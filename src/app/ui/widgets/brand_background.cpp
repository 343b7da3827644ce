#include "ui/widgets/brand_background.h"

#include "platform/folders.h"
#include "ui/kit/accessible_name.h"
#include "ui/widgets/animated_mesh_background.h"

#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QGraphicsEffect>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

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

void BrandBackground::addBackdropTaker(QWidget* descendant)
{
    takers_.removeIf([](const Taker& t) { return !t.widget; });
    for (const Taker& t : std::as_const(takers_))
        if (t.widget == descendant)
            return;
    takers_.append({descendant, nullptr});
}

void BrandBackground::setTakersHonouredForTesting(bool honoured)
{
    takersHonoured_ = honoured;
}

bool BrandBackground::takeBackdropTurn(const QWidget* descendant, const QPaintDevice* target)
{
    for (Taker& t : takers_)
        if (t.widget == descendant) {
            const bool owed = target && t.owedOn == target;
            t.owedOn = nullptr;
            return owed;
        }
    return false;
}

QRect BrandBackground::areaOf(const QWidget* descendant) const
{
    return QRect(descendant->mapTo(this, QPoint(0, 0)), descendant->size());
}

bool BrandBackground::standsClear(const QWidget* descendant) const
{
    const qreal dpr = devicePixelRatioF();
    if (!descendant->isVisible() || dpr != std::floor(dpr) || !isAncestorOf(descendant))
        return false;
    const QRect area = areaOf(descendant);
    if (!rect().contains(area))
        return false;
    for (const QWidget* w = descendant; w != this; w = w->parentWidget()) {
        // An effect draws the widgets under it elsewhere first, without the picture; a parent
        // that cuts the widget off leaves the rest unpainted.
        if (w->graphicsEffect() && w->graphicsEffect()->isEnabled())
            return false;
        if (!areaOf(w).contains(area))
            return false;
        // Nothing stacked below it may show there: the picture would cover it.
        const QWidget* parent = w->parentWidget();
        for (const QObject* child : parent->children()) {
            if (child == w)
                break;
            const auto* sibling = qobject_cast<const QWidget*>(child);
            if (sibling && !sibling->isWindow() && sibling->isVisible() && areaOf(sibling).intersects(area))
                return false;
        }
    }
    return true;
}

bool BrandBackground::pictureReady()
{
    if (mesh_ || picture_.isEmpty())
        return false;
    const qreal dpr = devicePixelRatioF();
    const QSize target = (QSizeF(size()) * dpr).toSize();
    if (target.isEmpty())
        return false;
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
    return !scaled_.isNull() && scaled_.size() == target;
}

void BrandBackground::paintEvent(QPaintEvent* event)
{
    for (Taker& t : takers_)
        t.owedOn = nullptr;
    leftToTakers_ = 0;
    if (!pictureReady()) {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        return;
    }
    // Where a taker draws the picture under itself, it is left to it in this paint: the device
    // this paint lands on is the one every widget of the same paint lands on.
    QRegion region = event->region();
    const QPaintDevice* device = takersHonoured_ ? redirected(nullptr) : nullptr;
    if (device) {
        for (Taker& taker : takers_) {
            if (!taker.widget || !standsClear(taker.widget))
                continue;
            const QRect area = areaOf(taker.widget);
            if (!region.intersects(area))
                continue;
            region -= area;
            taker.owedOn = device;
            ++leftToTakers_;
        }
    }
    if (region.isEmpty())
        return;
    QPainter p(this);
    // One rectangle at a time: under a clip of many rectangles a copy takes the general path,
    // which hands tall areas to Qt's worker threads on every frame.
    for (const QRect& r : std::as_const(region)) {
        p.setClipRect(r);
        p.drawPixmap(0, 0, scaled_);
    }
}
