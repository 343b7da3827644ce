/*
 * Fades by restarting one animation from the colour on screen, so a target that changes halfway
 * causes no jump.
 */
#include "ui/kit/colour_fade.h"

#include <QWidget>

namespace kit {

ColourFade::ColourFade(QWidget* owner, std::chrono::milliseconds duration, const QColor& start)
    : QVariantAnimation(owner)
    , owner_(owner)
    , shown_(start)
    , target_(start)
{
    setDuration(int(duration.count()));
    connect(this, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shown_ = v.value<QColor>();
        owner_->update();
    });
}

bool ColourFade::setTarget(const QColor& colour)
{
    if (colour == target_)
        return false;
    target_ = colour;
    // Stopped before the branch, so that a fade still running cannot overwrite a colour that is
    // set at once.
    stop();
    if (!shown_.isValid() || !owner_->isVisible()) {
        shown_ = colour;
        owner_->update();
        return true;
    }
    setStartValue(shown_);
    setEndValue(colour);
    start();
    return true;
}

} // namespace kit
