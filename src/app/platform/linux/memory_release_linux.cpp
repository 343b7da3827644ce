#include "platform/memory_release.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>

namespace {

bool isFontFile(const QByteArray& path)
{
    const QByteArray lower = path.toLower();
    return lower.endsWith(".ttf") || lower.endsWith(".otf") || lower.endsWith(".ttc");
}

// The font engine maps whole font files read-only; a CJK collection leaves megabytes resident
// once a few pages of text were drawn. Dropping those pages loses nothing: they stay in the
// system's file cache, and a glyph not drawn before reads them again.
void dropFontFilePages()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    // "start-end perms offset device inode path"
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "r--p" || !isFontFile(fields.mid(5).join(' ')))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        bool startOk = false, endOk = false;
        const quintptr start = range.value(0).toULongLong(&startOk, 16);
        const quintptr end = range.value(1).toULongLong(&endOk, 16);
        if (startOk && endOk && end > start)
            madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
    }
}

} // namespace

namespace platform {

void releaseUnusedMemory()
{
#if defined(__GLIBC__)
    // glibc gives back on its own only the top of the main arena, rarely free after a page closes.
    malloc_trim(0);
#endif
    dropFontFilePages();
}

} // namespace platform
