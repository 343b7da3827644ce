#pragma once

#include "ui/kit/page_stack.h"

#include <QString>

#include <functional>
#include <optional>

class QLabel;
class TextButton;

// The faces of a finance page: a gold spinner while its load runs, the failure (14 px, dark gold)
// over a retry button, and the content. Element keys: "<key>-error", "<key>-retry".
class FinPageStack final : public PageStack {
    Q_OBJECT

public:
    FinPageStack(const QString& key, QWidget* content, std::function<void()> onRetry, QWidget* parent = nullptr);

    // The spinner while `loading`, else the failure if there is one, else the content.
    void showState(bool loading, const std::optional<QString>& error);

protected:
    void changeEvent(QEvent* event) override;

private:
    FinPageStack(QLabel* errorText, TextButton* retry, QWidget* content, QWidget* parent);

    QLabel* errorText_;
    TextButton* retry_;
};
