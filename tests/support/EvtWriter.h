#pragma once
// Saved event-log files for the collector's tests: records laid out as the system writes them (the fixed part,
// the UTF-16LE source and computer names, the strings, the length again at the end), an end-of-file record, and
// optionally a full log that wraps past the end of its file.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace tv::evt {

struct Record {
    uint32_t timeWritten = 0;
    uint32_t eventId = 0x4000000A;
    QString source = QStringLiteral("Print");
    QString computer = QStringLiteral("PRINTSRV");
    QStringList strings;
    std::optional<uint16_t> numStrings; // written in place of the strings' count
};

// A print record of the seven strings.
Record PrintRecord(uint32_t time, const QString& job, const QString& doc, const QString& user, const QString& printer,
                   const QString& size, const QString& pages);

QByteArray RecordBytes(const Record& r, uint32_t number);

// The file: header, the records from the first, and the end-of-file record. With fileSize the log is full and
// circular: its records start at startOffset and run past the end of the file to go on after the header.
QByteArray FileBytes(const std::vector<QByteArray>& records, std::optional<qint64> fileSize = std::nullopt,
                     qint64 startOffset = 0x30);
bool WriteFile(const QString& path, const QByteArray& bytes);

// Offsets in a record, for crafting damaged ones.
inline constexpr int kLength = 0, kNumStrings = 26, kStringOffset = 36, kDataOffset = 52;
void Put32(QByteArray& b, qint64 at, uint32_t v);
void Put16(QByteArray& b, qint64 at, uint16_t v);

} // namespace tv::evt
