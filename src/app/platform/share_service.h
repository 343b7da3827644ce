#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

// Hands a text (an invite link, a code) to the user to pass on.
class ShareService {
public:
    virtual ~ShareService() = default;
    // True when the text was handed over.
    virtual QCoro::Task<bool> shareText(QString text, QString subject = {}) = 0;
    // True when handing over means putting the text on the clipboard, which shows nothing by
    // itself: the caller then says it was copied.
    virtual bool sharesByClipboard() const { return false; }

    // The process-wide share action, made by the composition root (main/app_root.h).
    static ShareService& instance();
    // Stands in while no host has handed one over (and in tests without one).
    static std::unique_ptr<ShareService> createStandIn();
};
