#pragma once

#include "engine/connect_outcome.h"
#include "engine/server_node.h"

#include <QObject>

#include <QCoroTask>

class V2rayService;

// The connection facade the application shell uses: one process-wide instance over the engine
// service, which it forwards to unchanged.
class UnifiedVpnService final : public QObject {
    Q_OBJECT

public:
    explicit UnifiedVpnService(V2rayService& engine, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(UnifiedVpnService)

    // Over V2rayService::instance(); every caller gets the same object.
    static UnifiedVpnService& instance();

    // Never throw; a failed connect says what failed.
    QCoro::Task<ConnectOutcome> connect(ServerNodePtr node);
    QCoro::Task<bool> disconnect();
    QCoro::Task<bool> isConnected();

    V2rayService& engine() const { return engine_; }

signals:
    // The engine's status stream.
    void statusStream(bool connected);

private:
    V2rayService& engine_;
};
