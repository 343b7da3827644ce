/*
 * Loads one picture at a time and paints it to cover the widget. setUrl() drops the earlier load,
 * resets the buffers and sends a request; readSome() gathers the body under the byte cap, and
 * finishLoad() checks the status, byte count and dimensions before it decodes. Each outcome ends
 * in setState(), which switches the fallback, the fixed height and the painting, then tells
 * listeners. reply_ marks the current load: readSome() and finishLoad() ignore any other reply.
 */
#include "ui/widgets/url_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {
bool webScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}
} // namespace

UrlImage::UrlImage(QWidget* parent)
    : QWidget(parent)
    , client_(new QNetworkAccessManager(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Requests go out directly, even when the application has a proxy set.
    client_->setProxy(QNetworkProxy::NoProxy);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateHeight();
}

UrlImage::~UrlImage()
{
    dropReply();
}

bool UrlImage::isFetchable(const QUrl& url)
{
    return url.isValid() && !url.isRelative() && webScheme(url) && !url.host().isEmpty();
}

void UrlImage::setUrl(const QUrl& url)
{
    // Comes first, so the old reply can no longer write into the buffers reset below.
    dropReply();
    url_ = url;
    image_ = QImage();
    data_.clear();
    bytesRead_ = 0;
    // An empty address is a reset, not a failure: no fallback shows and the image height stays
    // reserved.
    if (url.isEmpty()) {
        setState(State::empty);
        return;
    }
    if (!isFetchable(url)) {
        fail();
        return;
    }
    QNetworkRequest request(url);
    // Redirects are checked one by one: web addresses only, never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(int(limit_.count()));
    QNetworkReply* reply = client_->get(request);
    reply_ = reply;
    // Qt stops reading the socket while this much waits unread.
    reply->setReadBufferSize(256 * 1024);
    // Judged once from the first address and held for every hop: a load begun on https must stay
    // on https, while one begun on http may move to it.
    const bool secure = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    // Under this policy Qt waits for redirectAllowed() before it follows. A refusal aborts, which
    // ends in finishLoad() as an error.
    connect(reply, &QNetworkReply::redirected, this, [reply, secure](const QUrl& to) {
        if (webScheme(to) && !(secure && to.scheme().compare(u"https", Qt::CaseInsensitive) != 0))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    // A declared length above the cap ends the load before the body is read; a missing or
    // understated one is caught in readSome().
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes_)
            reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { readSome(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishLoad(reply); });
    // The transfer time-out only limits silence; this limits the whole load.
    QTimer::singleShot(limit_, reply, [reply] { reply->abort(); });
    setState(State::loading);
}

void UrlImage::readSome(QNetworkReply* reply)
{
    if (reply != reply_)
        return;
    // Asks for at most one byte over the cap: with a cap of 100 and 90 held it reads up to 11, and
    // a total of 101 proves the excess without storing more.
    const QByteArray piece = reply->read(maxBytes_ + 1 - data_.size());
    bytesRead_ += piece.size();
    data_ += piece;
    // abort() emits finished(), so finishLoad() can run inside this call and empty data_; do not
    // use the data after it.
    if (data_.size() > maxBytes_)
        reply->abort();
}

void UrlImage::finishLoad(QNetworkReply* reply)
{
    if (reply != reply_)
        return;
    reply_.clear();
    // Deletion is deferred because this runs inside one of the reply's own signals.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply without an HTTP status gives 0 here and fails too.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        fail();
        return;
    }
    readSome(reply);
    if (data_.size() > maxBytes_ || data_.isEmpty()) {
        fail();
        return;
    }
    QBuffer buffer(&data_);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Taken before decoding, so an oversized picture is refused before its pixels are allocated: a
    // 20000 by 20000 image at 4 bytes a pixel would need 1.6 GB.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide)) {
        fail();
        return;
    }
    QImage image = reader.read();
    data_.clear();
    if (image.isNull()) {
        fail();
        return;
    }
    image_ = std::move(image);
    setState(State::shown);
}

void UrlImage::dropReply()
{
    // The order matters: abort() emits finished(), so reply_ is cleared and the connections to
    // this widget are cut first. Otherwise a load that was merely replaced or destroyed would be
    // reported as failed.
    if (QNetworkReply* reply = reply_.data()) {
        reply_.clear();
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void UrlImage::fail()
{
    data_.clear();
    image_ = QImage();
    setState(State::failed);
}

void UrlImage::setState(State state)
{
    // Height and repaint are refreshed even when the state stays the same, but the signal goes out
    // only on a change. It is emitted last, so listeners see the new state and height and may call
    // setUrl() themselves.
    const bool changed = state != state_;
    state_ = state;
    if (fallback_)
        fallback_->setVisible(state_ == State::failed);
    updateHeight();
    update();
    if (changed)
        emit stateChanged(state_);
}

void UrlImage::setFallback(QWidget* fallback)
{
    // Passing the current fallback again must not delete it.
    if (fallback_ && fallback_ != fallback)
        fallback_->deleteLater();
    fallback_ = fallback;
    if (fallback_) {
        // setParent() hides a widget, so visibility is set after it.
        fallback_->setParent(this);
        fallback_->setVisible(state_ == State::failed);
        fallback_->setGeometry(rect());
    }
    updateHeight();
}

void UrlImage::setImageHeight(int height)
{
    imageHeight_ = qMax(0, height);
    updateHeight();
}

void UrlImage::setTopCornerRadius(qreal radius)
{
    topRadius_ = qMax<qreal>(0, radius);
    update();
}

QSize UrlImage::sizeHint() const
{
    // The larger of hint and minimum: a hint of 40 with a minimum of 48 takes 48. The other states
    // keep the image height, so the page does not move when the picture arrives.
    if (state_ == State::failed)
        return {0, fallback_ ? qMax(fallback_->sizeHint().height(), fallback_->minimumHeight()) : 0};
    return {0, imageHeight_};
}

void UrlImage::updateHeight()
{
    setFixedHeight(sizeHint().height());
}

void UrlImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (fallback_)
        fallback_->setGeometry(rect());
}

void UrlImage::paintEvent(QPaintEvent*)
{
    if (state_ != State::shown || image_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    if (topRadius_ > 0) {
        // Capped at half the shorter side so the corners cannot overlap: radius 100 in a 300 by
        // 140 area becomes 70.
        const qreal r = qMin(topRadius_, qMin(area.width(), area.height()) / 2);
        QPainterPath clip;
        clip.moveTo(area.left(), area.bottom() + 1);
        clip.lineTo(area.left(), area.top() + r);
        // Qt's angles run counter-clockwise from three o'clock, so 180 with a sweep of -90 goes
        // from the left edge up to the top.
        clip.arcTo(QRectF(area.left(), area.top(), 2 * r, 2 * r), 180, -90);
        clip.lineTo(area.right() + 1 - r, area.top());
        clip.arcTo(QRectF(area.right() + 1 - 2 * r, area.top(), 2 * r, 2 * r), 90, -90);
        clip.lineTo(area.right() + 1, area.bottom() + 1);
        clip.closeSubpath();
        p.setClipPath(clip);
    }
    // Cover: fill the area, cropping what overflows, centred.
    const QSizeF scaled = QSizeF(image_.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    // A 400 by 400 image in a 300 by 140 area scales to 300 by 300 and loses 80 px above and
    // below.
    const QRectF target(area.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    p.drawImage(target, image_);
}
