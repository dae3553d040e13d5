#pragma once
// Where the print-record collector reads its records from: a saved event-log file, a print server's completed
// jobs, or a fake in tests. Every source gives its records oldest first.
#include "platform/CupsJobs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class QFile;

namespace tv {

struct EventRecord {
    uint32_t timeWritten = 0; // seconds since 1970-01-01 00:00 UTC
    uint32_t eventId = 0;
    QString source;
    QStringList strings; // the insertion strings, exactly as many as the record holds
};

// The print spooler's record of a printed document.
inline constexpr uint32_t kPrintEventId = 0x4000000A;

// The string at `address` of a record's bytes (UTF-16LE, as a saved log holds it), ended by a zero unit before
// `limit`: sets text and moves address past the zero. False, with both untouched, when no zero ends it there,
// so a damaged record is never read beyond its end.
bool ReadEventStringFromPointer(const QByteArray& record, qint64& address, qint64 limit, QString& text);

class EventRecordSource {
public:
    virtual ~EventRecordSource() = default;
    // False when the log cannot be read at all.
    virtual bool open() = 0;
    // The next record; false at the end, or when reading had to stop (stopMessage() then says why).
    virtual bool next(EventRecord& record) = 0;
    QString stopMessage() const { return stop_; }

protected:
    QString stop_;
};

// A saved event-log file: a 0x30-byte header ("LfLe" at 4, the first record's offset at 0x10, the end-of-file
// record's at 0x14), the records (each Length bytes, Length also in its last four bytes; names and strings
// UTF-16LE), and an end-of-file record. A full log wraps: its records run to the end of the file and go on after
// the header. A record that breaks the layout ends the reading with a message naming its offset.
class EvtFileSource : public EventRecordSource {
public:
    explicit EvtFileSource(QString path);
    ~EvtFileSource() override;
    bool open() override;
    bool next(EventRecord& record) override;

private:
    bool stop(qint64 physical, const QString& what);
    qint64 physical(qint64 logical) const;
    QByteArray copy(qint64 logical, qint64 length) const;

    QString path_;
    std::unique_ptr<QFile> file_;
    const uchar* data_ = nullptr;
    qint64 size_ = 0, start_ = 0, length_ = 0, pos_ = 0;
    bool ended_ = false;
};

// The completed jobs of a print server ("" this machine; "host" or "host:port"), through IPP Get-Jobs: each job
// as a print record (job id, name, user, queue, an empty port, size in bytes, pages) written at its completion.
// Cancelled and aborted jobs did not print and are left out. A job whose user name the server withholds ends the
// reading before it.
class CupsJobSource : public EventRecordSource {
public:
    explicit CupsJobSource(QString server);
    bool open() override;
    bool next(EventRecord& record) override;

private:
    QString server_;
    std::vector<CupsJob> jobs_;
    size_t next_ = 0;
};

} // namespace tv
