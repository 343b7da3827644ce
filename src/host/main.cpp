#include "main/host_api.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QWidget>

#include <cstdio>
#include <vector>

namespace {
QString appLibraryPath()
{
    const QString data = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
#if defined(_WIN32)
    return QDir(data).filePath(QStringLiteral("app.dll"));
#else
    return QDir(data).filePath(QStringLiteral("libapp.so"));
#endif
}

int fail(const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);

    QLibrary library(appLibraryPath());
    if (!library.load())
        return fail(QStringLiteral("Failed to load the app library: ") + library.errorString());
    auto entry = reinterpret_cast<QuorviAppEntry>(library.resolve(quorviAppEntryName));
    if (!entry)
        return fail(QStringLiteral("The app library has no entry: ") + library.errorString());

    std::vector<QByteArray> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    std::vector<const char*> argPointers;
    for (const QByteArray& a : args)
        argPointers.push_back(a.constData());

    QWidget window;
    window.setGeometry(10, 10, 1280, 720);
    const QuorviHostApi host{quorviHostAbiVersion, int(argPointers.size()), argPointers.data(), &window};
    if (entry(&host) != 0)
        return fail(QStringLiteral("The app failed to start"));
    QObject::connect(&application, &QApplication::lastWindowClosed, &application, &QApplication::quit);
    return application.exec();
}
