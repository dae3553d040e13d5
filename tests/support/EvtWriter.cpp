/*
 * Builds the bytes of event-log files in memory. A Record becomes one block through RecordBytes,
 * FileBytes joins such blocks, closes them with the end-of-file record and puts a header in front,
 * and WriteFile stores the result. Sizes and offsets are patched in with Put32 once the bytes they
 * measure have been appended, so the order of steps in RecordBytes matters.
 */
#include "EvtWriter.h"

#include <QFile>

namespace tv::evt {

// Lowest byte first: 0x30 becomes 30 00 00 00. Bytes are overwritten, not inserted, so the array
// must already reach past at + 3.
void Put32(QByteArray& b, qint64 at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
void Put16(QByteArray& b, qint64 at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

namespace {
// An empty string still takes its two zero bytes, so a reader can count strings by their ends.
void AppendString(QByteArray& b, const QString& s) {
    for (QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    b.append(2, '\0');
}
} // namespace

Record PrintRecord(uint32_t time, const QString& job, const QString& doc, const QString& user, const QString& printer,
                   const QString& size, const QString& pages) {
    Record r;
    r.timeWritten = time;
    r.strings = {job, doc, user, printer, QStringLiteral("IP_10.0.0.9"), size, pages};
    return r;
}

QByteArray RecordBytes(const Record& r, uint32_t number) {
    QByteArray b(56, '\0');
    Put32(b, 4, 0x654C664C); // "LfLe"
    Put32(b, 8, number);
    Put32(b, 12, r.timeWritten);
    Put32(b, 16, r.timeWritten);
    Put32(b, 20, r.eventId);
    Put16(b, 24, 4); // information
    // numStrings lets a record claim a count that its strings do not bear out.
    Put16(b, 26, r.numStrings.value_or(uint16_t(r.strings.size())));
    AppendString(b, r.source);
    AppendString(b, r.computer);
    // Padded so the strings start on a multiple of four: the default names take 12 and 18 bytes,
    // 56 + 30 = 86, so the strings start at 88.
    while (b.size() % 4)
        b.append('\0');
    Put32(b, 36, uint32_t(b.size()));
    for (const QString& s : r.strings)
        AppendString(b, s);
    while (b.size() % 4)
        b.append('\0');
    Put32(b, 52, uint32_t(b.size())); // no data
    b.append(4, '\0');
    // Taken after the closing four bytes are appended, because the length counts them too.
    Put32(b, 0, uint32_t(b.size()));
    Put32(b, b.size() - 4, uint32_t(b.size()));
    return b;
}

QByteArray FileBytes(const std::vector<QByteArray>& records, std::optional<qint64> fileSize, qint64 startOffset) {
    QByteArray data;
    for (const QByteArray& r : records)
        data += r;
    // Measured before the end-of-file record is added, so it marks where that record begins.
    const qint64 endLogical = data.size();
    QByteArray eof(0x28, '\0');
    Put32(eof, 0, 0x28);
    Put32(eof, 4, 0x11111111);
    Put32(eof, 8, 0x22222222);
    Put32(eof, 12, 0x33333333);
    Put32(eof, 16, 0x44444444);
    Put32(eof, 36, 0x28);
    data += eof;

    QByteArray file;
    qint64 start = 0x30, end = 0;
    if (!fileSize) {
        file = QByteArray(0x30, '\0') + data;
        end = 0x30 + endLogical;
    } else {
        file = QByteArray(*fileSize, '\0');
        start = startOffset;
        // The header never moves, so positions wrap within the bytes after it. With a file of
        // 0x130 and a start of 0x120 the ring is 0x100, and byte 0x10 of the data lands at 0x30.
        // fileSize must be above 0x30, and data longer than the ring overwrites its own beginning.
        const qint64 ring = *fileSize - 0x30;
        for (qint64 i = 0; i < data.size(); ++i) {
            const qint64 p = 0x30 + ((start - 0x30 + i) % ring);
            file[p] = data[i];
        }
        end = 0x30 + ((start - 0x30 + endLogical) % ring);
    }
    Put32(file, 0, 0x30);
    Put32(file, 4, 0x654C664C);
    Put32(file, 8, 1);
    Put32(file, 12, 1);
    Put32(file, 0x10, uint32_t(start));
    Put32(file, 0x14, uint32_t(end));
    // The number the next record would get, when the records are numbered from 1.
    Put32(file, 0x18, uint32_t(records.size() + 1));
    Put32(file, 0x1C, 1);
    Put32(file, 0x20, uint32_t(file.size()));
    Put32(file, 0x2C, 0x30);
    return file;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace tv::evt
