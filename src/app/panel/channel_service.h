#pragma once

#include <QCoroTask>

#include <chrono>

// Tells the panel which edition the user runs ("lumeno"), once per start of the program.
class ChannelService final {
public:
    ChannelService() = delete;

    static constexpr std::chrono::milliseconds limit {15000};

    // Sends the report, waiting at most `limit`; a failure is logged, never thrown.
    static QCoro::Task<> markIfNeeded();
    // Tests: the same with another limit.
    static QCoro::Task<> markIfNeeded(std::chrono::milliseconds limit);
};
