#include "platform/win_commands.h"

#include <QRegularExpression>

namespace wincmd {

QString powershellLiteral(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\'' || (u >= 0x2018 && u <= 0x201B))
            out += c;
        out += c;
    }
    out += u'\'';
    return out;
}

QString folderPrefix(const QString& folder)
{
    QString out = folder;
    out.replace(u'/', u'\\');
    while (out.endsWith(u'\\'))
        out.chop(1);
    return out + u'\\';
}

CommandLine tasklistImage(const QString& imageName)
{
    return {QStringLiteral("tasklist"),
        {QStringLiteral("/FI"), QStringLiteral("IMAGENAME eq ") + imageName, QStringLiteral("/NH")}};
}

CommandLine taskkillImage(const QString& imageName, bool tree)
{
    QStringList args {QStringLiteral("/F")};
    if (tree)
        args << QStringLiteral("/T");
    args << QStringLiteral("/IM") << imageName;
    return {QStringLiteral("taskkill"), args};
}

CommandLine stopProcessesUnderFolders(const QStringList& processNames, const QStringList& folders)
{
    // The names are the program's own constants; anything else would be spliced into the script.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9._-]+$"));
    QStringList names;
    for (const QString& name : processNames)
        if (plainName.match(name).hasMatch())
            names << name;

    const QStringList head {
        QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-Command")};
    // Get-Process without a name lists every process; with no name there is nothing to stop.
    if (names.isEmpty())
        return {QStringLiteral("powershell"), head + QStringList {QStringLiteral("exit 0")}};

    QStringList literals;
    for (const QString& folder : folders)
        if (!folder.isEmpty())
            literals << powershellLiteral(folderPrefix(folder));

    const QString script = QStringLiteral("$d=@(") + literals.join(u',') + QStringLiteral("); Get-Process ")
        + names.join(u',')
        + QStringLiteral(" -EA SilentlyContinue | Where-Object { $p=$_.Path; $p -and ($d | Where-Object { "
                         "$p.StartsWith($_, 'OrdinalIgnoreCase') }) } | Stop-Process -Force -EA SilentlyContinue");
    return {QStringLiteral("powershell"), head + QStringList {script}};
}

} // namespace wincmd
