#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

// Addresses handed to the system from a page. When the system cannot open one, the window's snack
// bar says so and offers the address to copy, so that it can be opened elsewhere.
namespace ui {

// True once the system took the address; false (after the message) otherwise.
QCoro::Task<bool> openLink(QPointer<QWidget> from, QUrl url);
// The message alone: `link` could not be opened, here it is to copy.
void offerUnopenedLink(QWidget* from, const QString& link);

} // namespace ui
