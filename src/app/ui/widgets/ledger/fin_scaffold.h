#pragma once

#include <QWidget>

#include <functional>

class TopBar;

// The frame of a finance page: a black page under a flat black bar with the title in light gold
// (18 px, bold), the back control in gold while the page can be closed, and a refresh action.
class FinScaffold final : public QWidget {
    Q_OBJECT

public:
    FinScaffold(QString title, QWidget* body, std::function<void()> onRefresh, QWidget* parent = nullptr);

    TopBar* bar() const { return bar_; }
    QWidget* body() const { return body_; }
    void setTitle(const QString& title);

protected:
    void changeEvent(QEvent* event) override;

private:
    TopBar* bar_;
    QWidget* body_;
};
