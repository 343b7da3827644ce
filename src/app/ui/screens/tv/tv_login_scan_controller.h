#pragma once

#include "core/call_result.h"

#include "panel/v2board_api.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// What the TV pairing page does, without its widgets: the pairing code typed or pasted, the
// panel's scan of it (which names the asking device), then the user's confirm or cancel. One
// request at a time; a refused request leaves the step as it was with the error line set.
class TvLoginScanController final : public QObject {
    Q_OBJECT

public:
    enum class Step { input, confirm, done };

    explicit TvLoginScanController(QObject* parent = nullptr);
    TvLoginScanController(V2BoardApi api, QObject* parent = nullptr);

    Step step() const { return step_; }
    // The 8 digits the panel's scan accepted.
    const QString& code() const { return code_; }
    // The asking device's name as shown: one line without control or direction-format characters,
    // at most maxNameLength characters and an ellipsis.
    const QString& deviceName() const { return deviceName_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    const QString& doneText() const { return doneText_; }

    QString input() const { return input_; }
    void setInput(const QString& text) { input_ = text; }

    // Each never fails; the outcome is the step and the error line.
    QCoro::Task<> scan();
    QCoro::Task<> confirm();
    QCoro::Task<> cancel();

    static constexpr int maxNameLength = 32;
    // A name from whoever asked for the code, made safe to show inside the question.
    static QString displayName(const QString& name);

signals:
    void changed();

private:
    // Confirm (grant) or cancel the pending request.
    QCoro::Task<> answer(bool grant);
    bool begin();
    void end(const std::optional<CallFailure>& failure);

    V2BoardApi api_;
    QString input_;
    Step step_ = Step::input;
    QString code_;
    QString deviceName_;
    bool busy_ = false;
    std::optional<QString> error_;
    QString doneText_;
};
