#include "platform/web_view.h"

bool WebView::pageMayOpen(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return true;
    return scheme == u"about" && url.path() == u"blank";
}

// The interface's signals are compiled here, so a library that links this file alone has them.
#include "moc_web_view.cpp"
