#include "loading_web_view_factory.h"

#include "core/log.h"
#include "platform/folders.h"
#include "platform/web_view.h"
#include "web_view_library.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QtGui/qtguiglobal.h>

#if QT_CONFIG(opengl)
#include <QOpenGLContext>

// Qt's own (exported; its declaration is in a private header). The web engine draws in contexts
// that share with this one.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
#endif

namespace {
// A web engine linked into the program makes Qt create this context when the application starts,
// which costs every start OpenGL; loaded later, it needs the context made here first.
void shareGraphicsContexts()
{
#if QT_CONFIG(opengl)
    if (QOpenGLContext::globalShareContext())
        return;
    // Kept to the end of the process: the engine's threads use it until then.
    auto* context = new QOpenGLContext;
    if (!context->create()) {
        delete context;
        return;
    }
    qt_gl_set_global_share_context(context);
#endif
}
} // namespace

LoadingWebViewFactory::LoadingWebViewFactory(QString dataFolder)
    : dataFolder_(std::move(dataFolder))
{
}

QString LoadingWebViewFactory::libraryFileName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("webview.dll");
#else
    return QStringLiteral("libwebview.so");
#endif
}

QString LoadingWebViewFactory::runtimeVersion()
{
    WebViewFactory* factory = engine();
    return factory ? factory->runtimeVersion() : QString();
}

std::unique_ptr<WebView> LoadingWebViewFactory::create(QWidget* parent)
{
    WebViewFactory* factory = engine();
    return factory ? factory->create(parent) : nullptr;
}

void LoadingWebViewFactory::clearBrowsingData()
{
    if (engine_)
        engine_->clearBrowsingData();
}

WebViewFactory* LoadingWebViewFactory::engine()
{
    if (tried_)
        return engine_;
    tried_ = true;
    const QString folder = dataFolder_.isEmpty() ? Folders::data() : dataFolder_;
    const QString path = QDir(QFileInfo(folder).absoluteFilePath()).filePath(libraryFileName());
    if (!QFileInfo(path).isFile()) {
        applog::line(u"[Host]",
            QStringLiteral("no web engine: ") + QDir::toNativeSeparators(path) + QStringLiteral(" is missing"));
        return nullptr;
    }
    shareGraphicsContexts();
    // Never unloaded: views and the engine's threads live until the process ends.
    auto* library = new QLibrary(path);
    if (!library->load()) {
        applog::line(u"[Host]", QStringLiteral("no web engine: ") + library->errorString().simplified());
        delete library;
        return nullptr;
    }
    const auto entry = reinterpret_cast<QuorviWebViewEntry>(library->resolve(quorviWebViewEntryName));
    engine_ = entry ? entry(quorviWebViewAbiVersion) : nullptr;
    if (!engine_)
        applog::line(u"[Host]",
            QStringLiteral("no web engine: ") + QDir::toNativeSeparators(path)
                + QStringLiteral(" is not this build's web view library"));
    return engine_;
}
