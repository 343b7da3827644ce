#pragma once

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

// An image from the network (a notice's picture), drawn to cover its area, with rounded top corners
// if asked. Only http and https addresses are fetched, redirects included; anything else, a failed
// or cut transfer, an answer larger than the cap, or data that is not an image shows the fallback
// instead (the widget then takes the fallback's height; without a fallback it takes none). The
// answer is read in pieces and given up as soon as it passes the cap, so a huge or endless body
// never fills memory.
class UrlImage final : public QWidget {
    Q_OBJECT

public:
    enum class State { empty, loading, shown, failed };

    explicit UrlImage(QWidget* parent = nullptr);
    ~UrlImage() override;

    static bool isFetchable(const QUrl& url);

    // Starts loading `url`, giving up any earlier load.
    void setUrl(const QUrl& url);
    QUrl url() const { return url_; }
    State state() const { return state_; }
    QImage image() const { return image_; }

    // Shown in place of the image when it cannot be had; the widget takes ownership.
    void setFallback(QWidget* fallback);
    QWidget* fallback() const { return fallback_; }
    void setImageHeight(int height);
    void setTopCornerRadius(qreal radius);
    void setMaxBytes(qint64 bytes) { maxBytes_ = bytes; }

    // Bytes taken from the network for the current load (tests check the cap with it).
    qint64 bytesRead() const { return bytesRead_; }

    static constexpr qint64 defaultMaxBytes = 5 * 1024 * 1024;
    // Largest side of an image that is decoded.
    static constexpr int maxSide = 8192;

    QSize sizeHint() const override;

signals:
    void stateChanged(UrlImage::State state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setState(State state);
    void fail();
    void finishLoad(QNetworkReply* reply);
    void readSome(QNetworkReply* reply);
    void dropReply();
    void updateHeight();

    QUrl url_;
    State state_ = State::empty;
    QImage image_;
    QByteArray data_;
    QNetworkAccessManager* client_;
    QPointer<QNetworkReply> reply_;
    QPointer<QWidget> fallback_;
    qint64 maxBytes_ = defaultMaxBytes;
    qint64 bytesRead_ = 0;
    std::chrono::milliseconds limit_ {15000};
    int imageHeight_ = 140;
    qreal topRadius_ = 0;
};
