#include "engine/core_program.h"

#include <algorithm>

namespace {
const QList<CoreProgram>& table()
{
    static const QList<CoreProgram> programs {
        {QStringLiteral("xray"), QStringLiteral("-c"), {QStringLiteral("run")}, QStringLiteral("XRAY_LOCATION_ASSET")},
        // Debian's v2ray 4.x: no sub-commands.
        {QStringLiteral("v2ray"), QStringLiteral("-config"), {}, QStringLiteral("V2RAY_LOCATION_ASSET")},
    };
    return programs;
}
} // namespace

QStringList CoreProgram::arguments(const QString& configPath) const
{
    return leadingArguments + QStringList {configFlag, configPath};
}

std::optional<CoreProgram> CoreProgram::forExecutable(const QString& path)
{
    // Either separator, so that a Windows path reads the same on every system.
    QString name = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1).toLower();
    if (name.endsWith(QStringLiteral(".exe")))
        name.chop(4);
    for (const CoreProgram& program : table())
        if (program.name == name)
            return program;
    return std::nullopt;
}

QStringList CoreProgram::names()
{
    QStringList out;
    for (const CoreProgram& program : table())
        out << program.name;
    return out;
}
