#pragma once

#include <QString>

class QPixmap;
class QWidget;

namespace kit {

// Whether `picture` must be drawn again to stand for `widget`: when it is missing or not of the
// widget's size at its pixel ratio, it is made anew, transparent, and true is returned.
bool renewWidgetPicture(QPixmap& picture, const QWidget& widget);

// After a page, sheet or dialog has gone: once, from the event loop, a moment after the last of a
// burst of calls (a page and its dialogs closing together), the shared picture cache is emptied
// and the process's unused memory given back (platform::releaseUnusedMemory). The cache held the
// closed page's glows and frames, megabytes of them; what is still on screen paints its own again
// at its next paint. The delay keeps the work out of the closing animation.
void releaseClosedPageMemorySoon();

// The cache key of a picture asked for many times a frame (a glow repainted in many small
// rectangles), formatted only when what is asked changes. `Asked` compares with ==.
template <typename Asked>
class KeyMemo {
public:
    template <typename Format>
    const QString& key(const Asked& asked, Format format)
    {
        if (!known_ || !(asked == last_)) {
            key_ = format(asked);
            last_ = asked;
            known_ = true;
        }
        return key_;
    }

private:
    Asked last_ {};
    QString key_;
    bool known_ = false;
};

} // namespace kit
