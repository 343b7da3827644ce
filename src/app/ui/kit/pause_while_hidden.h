#pragma once

class QAbstractAnimation;
class QWidget;

namespace kit {

// Pauses `animation` while `widget` is hidden (a hidden page of a stack, a minimised or hidden
// window) and resumes it when the widget shows again, so nothing animates off screen. The guard
// lives as long as the animation.
void pauseWhileHidden(QWidget* widget, QAbstractAnimation* animation);

// The first widget inside `root` that takes focus by Tab, in focus-chain order; null if none.
QWidget* firstFocusable(QWidget* root);

} // namespace kit
