#include "ui/support/link_opening.h"

#include "l10n/tr.h"
#include "platform/url_launcher.h"
#include "ui/kit/snack_bar_host.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
// The link of the offer last shown, kept on the host.
constexpr const char* offeredLinkProperty = "unopenedLink";
} // namespace

namespace ui {

QCoro::Task<bool> openLink(QPointer<QWidget> from, QUrl url)
{
    const bool opened = co_await UrlLauncher::instance().open(url);
    if (!opened && from)
        offerUnopenedLink(from, url.toString(QUrl::FullyEncoded));
    co_return opened;
}

void offerUnopenedLink(QWidget* from, const QString& link)
{
    SnackBarHost* bars = from ? SnackBarHost::of(from) : nullptr;
    if (!bars)
        return;
    const QString text = l10n::tr(u"无法打开链接，可复制后在浏览器中打开");
    // A second try that fails the same way leaves the offer that is up.
    if (bars->isShowing() && bars->currentText() == text && bars->waiting() == 0
        && bars->property(offeredLinkProperty).toString() == link)
        return;
    bars->setProperty(offeredLinkProperty, link);
    const QPointer<SnackBarHost> host(bars);
    bars->showAction(text,
        {l10n::tr(u"复制链接"),
            [host, link] {
                QGuiApplication::clipboard()->setText(link);
                if (host)
                    host->showMessage(l10n::tr(u"已复制"), std::chrono::milliseconds(2000));
            }},
        from);
}

} // namespace ui
