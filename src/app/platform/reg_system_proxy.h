#pragma once

#include "platform/system_proxy.h"

class ProcessRunner;

// The Windows system proxy: the Internet Settings values written with `reg`, one command line
// after the other; a command that cannot run or exits with another code than 0 stops the rest
// and fails the switch. Other programs are not told of the change. Elsewhere only tests use it,
// with a recording runner.
class RegSystemProxy final : public SystemProxy {
public:
    explicit RegSystemProxy(ProcessRunner& runner)
        : runner_(runner)
    {
    }
    QCoro::Task<> setProxy(bool on, int httpPort) override;
    QCoro::Task<std::optional<Values>> currentValues() override;

private:
    ProcessRunner& runner_;
};
