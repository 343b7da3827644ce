#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class TextButton;

// A section title (the theme's medium title) with, only when an action label is given, a gold
// text button at the end (disabled without an action).
class SectionHeader : public QWidget {
    Q_OBJECT

public:
    explicit SectionHeader(QString title, std::optional<QString> actionLabel = std::nullopt,
        std::function<void()> onAction = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setActionLabel(std::optional<QString> label);
    QLabel* titleLabel() const { return title_; }
    // Null without an action label.
    TextButton* actionButton() const { return action_; }

private:
    QLabel* title_;
    TextButton* action_ = nullptr;
    std::function<void()> onAction_;
};
