/*
 * Shows short messages in the snack bar found from an anchor widget, and copies text with a check
 * of the result. Where no host is found, nothing is shown.
 */
#include "ui/widgets/ledger/fin_toast.h"

#include "l10n/tr.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/widgets/ledger/fin_palette.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

using namespace std::chrono_literals;

namespace finance {

void finToast(QWidget* anchor, const QString& message, bool error)
{
    SnackBarHost* host = SnackBarHost::of(anchor);
    if (!host)
        return;
    SnackBarHost::Message m;
    m.text = message;
    m.duration = 3000ms;
    m.kind = error ? SnackBarHost::Kind::error : SnackBarHost::Kind::normal;
    m.background = error ? FinColours::messageError : FinColours::messageNormal;
    host->showMessage(std::move(m));
}

bool copyText(QWidget* anchor, const QString& text, const QString& message)
{
    // Changing the clipboard emits signals, and a slot could delete the anchor; the guard then
    // turns null and no message is tried.
    const QPointer<QWidget> guard(anchor);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    // setText() reports no failure, so the text is read back and compared.
    const bool held = clipboard->text() == text;
    if (!guard)
        return held;
    if (!held) {
        finToast(guard, l10n::tr(u"复制失败，请手动复制"), true);
        return false;
    }
    if (SnackBarHost* host = SnackBarHost::of(guard))
        host->showMessage(message, 2000ms);
    return true;
}

} // namespace finance
