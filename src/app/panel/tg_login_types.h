#pragma once

#include <QString>

// The sign-in platforms of the Telegram sign-in; the panel is told the platform's name.
enum class TgLoginPlatform { windows };

inline QString tgLoginPlatformName(TgLoginPlatform platform)
{
    switch (platform) {
    case TgLoginPlatform::windows:
        return QStringLiteral("windows");
    }
    return QStringLiteral("windows");
}

// Where a Telegram sign-in stands.
enum class TgLoginState { idle, loading, pending, approved, rejected, expired, error };

// What the panel says of a pending session.
enum class TgPollStatus { pending, approved, rejected, expired };
