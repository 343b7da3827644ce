#include "ui/widgets/qr_code_view.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

QrCodeView::QrCodeView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("qr-code"));
    setFixedSize(side, side);
    setAttribute(Qt::WA_NoSystemBackground);
}

void QrCodeView::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    modules_.clear();
    count_ = 0;
    if (!text.isEmpty()) {
        const QByteArray utf8 = text.toUtf8();
        // Level M: readable with some glare on a screen, still small enough for long links.
        const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
            QRcode_encodeData(
                int(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.constData()), 0, QR_ECLEVEL_M),
            &QRcode_free);
        // Null when the text is too long for any code.
        if (code && code->width > 0) {
            count_ = code->width;
            modules_.resize(size_t(count_) * size_t(count_));
            for (size_t i = 0; i < modules_.size(); ++i)
                modules_[i] = (code->data[i] & 1) != 0;
        }
    }
    if (placeholder_)
        placeholder_->setVisible(!hasCode());
    update();
}

bool QrCodeView::isDark(int x, int y) const
{
    if (x < 0 || y < 0 || x >= count_ || y >= count_)
        return false;
    return modules_[size_t(y) * size_t(count_) + size_t(x)];
}

QRect QrCodeView::codeRect() const
{
    if (!hasCode())
        return {};
    const int avail = qMin(width(), height()) - 2 * margin;
    // Whole pixels per module; a code too dense for one pixel each still draws at one.
    const int module = qMax(1, avail / count_);
    const int extent = module * count_;
    return QRect((width() - extent) / 2, (height() - extent) / 2, extent, extent);
}

void QrCodeView::setPlaceholder(QWidget* placeholder)
{
    if (placeholder_ && placeholder_ != placeholder)
        placeholder_->deleteLater();
    placeholder_ = placeholder;
    if (placeholder_) {
        placeholder_->setParent(this);
        placeholder_->setVisible(!hasCode());
        placePlaceholder();
    }
}

void QrCodeView::placePlaceholder()
{
    if (!placeholder_)
        return;
    const QSize s = placeholder_->sizeHint().boundedTo(size());
    placeholder_->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
}

void QrCodeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePlaceholder();
}

void QrCodeView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    if (!hasCode())
        return;
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect code = codeRect();
    const int module = code.width() / count_;
    p.setBrush(Qt::black);
    for (int y = 0; y < count_; ++y) {
        // Runs of dark modules in a row as one rectangle.
        int x = 0;
        while (x < count_) {
            if (!isDark(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < count_ && isDark(end, y))
                ++end;
            p.drawRect(code.left() + x * module, code.top() + y * module, (end - x) * module, module);
            x = end;
        }
    }
}
