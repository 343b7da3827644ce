#pragma once

#include "platform/window_manager.h"

#include <functional>

// Keeps WindowActivity and the motion policy's focus in step with the window.
class ActivityListener final : public WindowListener {
public:
    // setFocused tells the motion policy whether the window has the focus.
    explicit ActivityListener(std::function<void(bool)> setFocused)
        : setFocused_(std::move(setFocused))
    {
    }

    void onWindowFocus() override;
    void onWindowBlur() override;
    void onWindowRestore() override;
    void onWindowMinimize() override;

private:
    std::function<void(bool)> setFocused_;
};
