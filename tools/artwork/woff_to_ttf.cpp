// Turns a WOFF (1.0) web font into the plain TrueType/OpenType file it wraps, so that the font
// engines of every system load it (WOFF support differs between them).
//
//   woff_to_ttf <in.woff> <out.ttf>

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <cstdio>
#include <vector>

namespace {

int fail(const char* what, const char* path)
{
    std::fprintf(stderr, "woff_to_ttf: %s: %s\n", what, path);
    return 1;
}

quint32 be32(const QByteArray& b, qsizetype at)
{
    return qFromBigEndian<quint32>(b.constData() + at);
}
quint16 be16(const QByteArray& b, qsizetype at)
{
    return qFromBigEndian<quint16>(b.constData() + at);
}

void put32(QByteArray& b, quint32 v)
{
    char c[4];
    qToBigEndian(v, c);
    b.append(c, 4);
}
void put16(QByteArray& b, quint16 v)
{
    char c[2];
    qToBigEndian(v, c);
    b.append(c, 2);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: woff_to_ttf <in.woff> <out.ttf>\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly))
        return fail("cannot read", argv[1]);
    const QByteArray woff = in.readAll();
    if (woff.size() < 44 || be32(woff, 0) != 0x774F4646) // "wOFF"
        return fail("not a WOFF 1.0 file", argv[1]);
    const quint32 flavor = be32(woff, 4);
    const quint16 numTables = be16(woff, 12);
    if (woff.size() < 44 + 20 * qsizetype(numTables))
        return fail("truncated table directory", argv[1]);

    struct Table {
        quint32 tag, checksum;
        QByteArray data;
    };
    std::vector<Table> tables;
    for (int i = 0; i < numTables; ++i) {
        const qsizetype e = 44 + 20 * qsizetype(i);
        const quint32 tag = be32(woff, e), offset = be32(woff, e + 4), compLength = be32(woff, e + 8);
        const quint32 origLength = be32(woff, e + 12), checksum = be32(woff, e + 16);
        if (qsizetype(offset) + qsizetype(compLength) > woff.size() || compLength > origLength)
            return fail("table outside the file", argv[1]);
        QByteArray data = woff.mid(offset, compLength);
        if (compLength < origLength) {
            // qUncompress wants the expected size in front, big-endian.
            QByteArray framed;
            put32(framed, origLength);
            framed.append(data);
            data = qUncompress(framed);
            if (quint32(data.size()) != origLength)
                return fail("bad compressed table", argv[1]);
        }
        tables.push_back({tag, checksum, data});
    }

    QByteArray out;
    put32(out, flavor);
    put16(out, numTables);
    quint16 entrySelector = 0;
    while ((2u << entrySelector) <= numTables)
        ++entrySelector;
    const quint16 searchRange = quint16(16u << entrySelector);
    put16(out, searchRange);
    put16(out, entrySelector);
    put16(out, quint16(numTables * 16 - searchRange));
    quint32 offset = 12 + 16 * quint32(numTables);
    for (const Table& t : tables) {
        put32(out, t.tag);
        put32(out, t.checksum);
        put32(out, offset);
        put32(out, quint32(t.data.size()));
        offset += (quint32(t.data.size()) + 3) & ~3u;
    }
    for (const Table& t : tables) {
        out.append(t.data);
        while (out.size() % 4)
            out.append('\0');
    }
    QSaveFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        return fail("cannot write", argv[2]);
    return 0;
}
