#pragma once

#include "platform/share_service.h"

// Puts the text on the clipboard, where every program can take it.
class ClipboardShareService final : public ShareService {
public:
    QCoro::Task<bool> shareText(QString text, QString subject = {}) override;
    bool sharesByClipboard() const override { return true; }
};
