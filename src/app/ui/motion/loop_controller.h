#pragma once

#include <QObject>

#include <chrono>
#include <optional>

// The value (0..1) of one looping decoration. It never runs a timer of its own: a view gives it a
// duration, registers it with DecorativeLoops, and repaints on valueChanged. While the driver is
// stopped (motion off, window inactive, user idle) the value stands still.
class LoopController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit LoopController(std::optional<std::chrono::milliseconds> duration = std::nullopt, QObject* parent = nullptr)
        : QObject(parent)
        , duration_(duration)
    {
    }
    Q_DISABLE_COPY_MOVE(LoopController)

    double value() const { return value_; }
    // Clamped to 0..1; notifies only on a change.
    void setValue(double value)
    {
        value = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
        if (value == value_)
            return;
        value_ = value;
        emit valueChanged(value_);
    }

    // Time of one pass from 0 to 1; none lets the driver pick its default.
    std::optional<std::chrono::milliseconds> duration() const { return duration_; }
    void setDuration(std::optional<std::chrono::milliseconds> duration) { duration_ = duration; }

signals:
    void valueChanged(double value);

private:
    double value_ = 0.0;
    std::optional<std::chrono::milliseconds> duration_;
};
