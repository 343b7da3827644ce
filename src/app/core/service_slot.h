#pragma once

// Where the process-wide objects are found. The composition root (AppRoot, main/app_root.h)
// makes every service once, after the QApplication and before it goes, and fills the slot of each
// for its own life; `T::instance()` hands out what the slot holds. Tests build the same root over
// fakes. Nothing but the root fills a slot.
namespace serviceslot {
// Ends the process: a service was asked for while no root holds one.
[[noreturn]] void missing(const char* name);
} // namespace serviceslot

template <class T>
class ServiceSlot final {
public:
    ServiceSlot() = delete;

    // The root's object; `name` is the class, for the message when there is none.
    static T& get(const char* name)
    {
        if (!current_)
            serviceslot::missing(name);
        return *current_;
    }
    // The root's object, or null: for values with a built-in default (the clock, build settings).
    static T* find() noexcept { return current_; }

private:
    friend class AppRoot;
    static inline T* current_ = nullptr;
};
