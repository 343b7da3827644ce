#include "platform/folders.h"

#include "core/build_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {
struct Overrides {
    QString appSupport, documents, program, data;
};
Overrides& overrides()
{
    static Overrides o;
    return o;
}

QString platformAppSupport()
{
#ifdef Q_OS_WIN
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
    return QDir::cleanPath(base + u'/' + buildsettings::companyName + u'/' + buildsettings::productName);
}
} // namespace

QString Folders::appSupport()
{
    const QString path = overrides().appSupport.isEmpty() ? platformAppSupport() : overrides().appSupport;
    ensure(path);
    return path;
}

QString Folders::documents()
{
    if (!overrides().documents.isEmpty())
        return overrides().documents;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString Folders::program()
{
    if (!overrides().program.isEmpty())
        return overrides().program;
    return QCoreApplication::applicationDirPath();
}

QString Folders::data()
{
    if (!overrides().data.isEmpty())
        return overrides().data;
    return QDir::cleanPath(program() + QStringLiteral("/data"));
}

QString Folders::assets() { return data() + QStringLiteral("/assets"); }

void Folders::overrideAppSupport(const QString& path) { overrides().appSupport = path; }
void Folders::overrideDocuments(const QString& path) { overrides().documents = path; }
void Folders::overrideProgram(const QString& path) { overrides().program = path; }
void Folders::overrideData(const QString& path) { overrides().data = path; }

bool Folders::ensure(const QString& path) { return !path.isEmpty() && QDir().mkpath(path); }
