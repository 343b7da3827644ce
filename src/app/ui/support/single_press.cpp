#include "ui/support/single_press.h"

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

namespace ui {

namespace {

// Eats the double-click event and the release that ends it.
class SinglePressFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                swallowRelease_ = true;
                event->accept();
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (swallowRelease_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                swallowRelease_ = false;
                event->accept();
                return true;
            }
            break;
        case QEvent::MouseButtonPress:
            swallowRelease_ = false;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool swallowRelease_ = false;
};

} // namespace

void takeDoubleClickAsOnePress(QWidget* button)
{
    button->installEventFilter(new SinglePressFilter(button));
}

} // namespace ui
