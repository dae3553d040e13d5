/*
 * Turns two kinds of print history into the same EventRecord: the records of a saved event-log
 * file and the completed jobs of a print server. A caller runs open() once, then next() until it
 * gives false; a filled stopMessage() then tells an early stop from a normal end. The log reader
 * maps the file and treats its records as one run of logical offsets, which physical() and copy()
 * turn into places in the file, so next() parses a record without regard to wrapping. The job
 * reader fetches its whole list in open() and afterwards only steps through it.
 */
#include "database/EventRecords.h"

#include "core/Translator.h"

#include <QFile>
#include <algorithm>
#include <cups/cups.h>

namespace tv {

namespace {

constexpr qint64 kHeaderSize = 0x30;
constexpr qint64 kFixedPart = 56;

// Put together byte by byte, so neither alignment nor the machine's byte order matters: 30 00 00
// 00 gives 0x30. The caller has to have made sure that four bytes exist at `at`.
uint32_t le32(const QByteArray& b, qint64 at) {
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const QByteArray& b, qint64 at) {
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

bool ReadEventStringFromPointer(const QByteArray& record, qint64& address, qint64 limit, QString& text) {
    // Steps of 2 keep to the units counted from address, so two zero bytes straddling a pair of
    // units do not end the text. For "Ab" at 56 the zero unit is found at 60: (60 - 56) / 2 = 2
    // units are taken and address becomes 62.
    for (qint64 i = address; i + 2 <= limit; i += 2) {
        if (le16(record, i) == 0) {
            text =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(record.constData() + address), (i - address) / 2);
            address = i + 2;
            return true;
        }
    }
    return false;
}

EvtFileSource::EvtFileSource(QString path) : path_(std::move(path)) {}
// Defined here, where QFile is a complete type: the header only declares it, and unique_ptr needs
// the full type to delete it.
EvtFileSource::~EvtFileSource() = default;

bool EvtFileSource::open() {
    file_ = std::make_unique<QFile>(path_);
    if (!file_->open(QIODevice::ReadOnly))
        return false;
    size_ = file_->size();
    if (size_ < kHeaderSize)
        return false;
    // The mapping lasts no longer than the QFile object, so file_ has to live as long as data_ is
    // read.
    data_ = file_->map(0, size_);
    if (!data_)
        return false;
    const QByteArray header(reinterpret_cast<const char*>(data_), kHeaderSize);
    if (header.mid(4, 4) != "LfLe")
        return false;
    start_ = le32(header, 0x10);
    const qint64 end = le32(header, 0x14);
    // Offsets outside the file: opened, but reading stops at once with the offset named.
    if (start_ < kHeaderSize || start_ > size_)
        stop(0x10, QStringLiteral("StartOffset"));
    else if (end < kHeaderSize || end > size_)
        stop(0x14, QStringLiteral("EndOffset"));
    if (ended_)
        return true;
    // The bytes of the records, without the end-of-file record. With size_ 1000, start_ 700 and
    // end 200 the log wraps: 300 bytes up to the file's end and 200 - 48 = 152 after the header
    // make 452. Equal offsets give 0, an empty log.
    length_ = end >= start_ ? end - start_ : (size_ - start_) + (end - kHeaderSize);
    return true;
}

qint64 EvtFileSource::physical(qint64 logical) const {
    // Holds for offsets within length_, which cross the file's end at most once. With start_ 700
    // and size_ 1000, logical 350 is 50 past the end and lands at 48 + 50 = 98.
    const qint64 p = start_ + logical;
    return p < size_ ? p : kHeaderSize + (p - size_);
}

QByteArray EvtFileSource::copy(qint64 logical, qint64 length) const {
    QByteArray out;
    out.reserve(length);
    while (length > 0) {
        const qint64 p = physical(logical);
        // A run goes no further than the file's end; a wrapped range takes a second turn, which
        // begins right after the header.
        const qint64 run = std::min(length, size_ - p);
        out.append(reinterpret_cast<const char*>(data_) + p, run);
        logical += run;
        length -= run;
    }
    return out;
}

bool EvtFileSource::stop(qint64 physicalOffset, const QString& what) {
    stop_ = Translate(995, QStringLiteral("The event log file %1 is damaged at offset %2 (%3); reading stopped there. "
                                          "The records before it were collected."))
                .arg(path_, QStringLiteral("0x") + QString::number(physicalOffset, 16).toUpper(), what);
    // Ends the source for good: next() tests this first, so the first message stays. The false
    // lets next() return the call directly.
    ended_ = true;
    return false;
}

bool EvtFileSource::next(EventRecord& r) {
    if (ended_ || !data_ || pos_ >= length_)
        return false;
    const qint64 at = physical(pos_);
    const qint64 left = length_ - pos_;
    if (left < 4)
        return stop(at, QStringLiteral("Length"));
    // Read through copy() because even these four bytes may straddle the file's end.
    const uint32_t length = le32(copy(pos_, 4), 0);
    // The end-of-file record.
    if (length == 0x28 && left >= 8 && le32(copy(pos_ + 4, 4), 0) == 0x11111111) {
        ended_ = true;
        return false;
    }
    // Checked before the record is copied: a Length under 56 would put fixed fields read below
    // outside it, and one above left would run past the last record.
    if (length < kFixedPart || length > uint64_t(left))
        return stop(at, QStringLiteral("Length"));
    const QByteArray rec = copy(pos_, length);
    const qint64 limit = qint64(length) - 4;
    if (le32(rec, limit) != length)
        return stop(at, QStringLiteral("Length at the end"));
    if (rec.mid(4, 4) != "LfLe")
        return stop(at, QStringLiteral("signature"));
    const qint64 stringOffset = le32(rec, 36);
    const qint64 dataOffset = le32(rec, 52);
    if (stringOffset < kFixedPart || stringOffset > limit || dataOffset < kFixedPart || dataOffset > limit)
        return stop(at, QStringLiteral("StringOffset/DataOffset"));
    r = EventRecord();
    r.timeWritten = le32(rec, 16);
    r.eventId = le32(rec, 20);
    qint64 p = kFixedPart;
    if (!ReadEventStringFromPointer(rec, p, limit, r.source))
        return stop(at, QStringLiteral("SourceName"));
    const int count = le16(rec, 26);
    p = stringOffset;
    // Each successful read leaves p past the zero, at the next string. A count higher than the
    // strings present fails at limit and is reported with its number counted from 1.
    for (int i = 0; i < count; ++i) {
        QString s;
        if (!ReadEventStringFromPointer(rec, p, limit, s))
            return stop(at, QStringLiteral("string %1").arg(i + 1));
        r.strings << s;
    }
    // Moved only once the whole record has been read. On an early stop r may be partly filled, so
    // it counts only when true comes back.
    pos_ += length;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

CupsJobSource::CupsJobSource(QString server) : server_(std::move(server)) {}

bool CupsJobSource::open() {
    CupsServer server(server_);
    if (!server.finishedJobs(jobs_))
        return false;
    // Cancelled and aborted jobs did not print as the log records printing.
    std::erase_if(jobs_, [](const CupsJob& j) { return j.state != IPP_JSTATE_COMPLETED; });
    return true;
}

bool CupsJobSource::next(EventRecord& r) {
    if (next_ >= jobs_.size())
        return false;
    const CupsJob& j = jobs_[next_];
    if (!j.userKnown) {
        stop_ = Translate(996, QStringLiteral("The print server %1 does not show who printed job %2, so the collection "
                                              "stopped before that job. The server shows the user names of other "
                                              "users' jobs only to its administrators: run the collection as a "
                                              "member of the server's administrator group, or have the server show "
                                              "job owners (its JobPrivateValues setting)."))
                    .arg(server_.isEmpty() ? QStringLiteral("localhost") : server_)
                    .arg(j.id);
        // Makes later calls return false while stop_ keeps its reason; the jobs after this one are
        // given up too, even those with a known user.
        next_ = jobs_.size();
        return false;
    }
    ++next_;
    r = EventRecord();
    r.timeWritten = uint32_t(j.completed);
    r.eventId = kPrintEventId;
    r.source = QStringLiteral("Print");
    // Readers go by position, so the empty fifth string has to stay to keep size and pages in
    // place. A kOctets of 3 gives "3072", and a negative impressions count gives "0".
    r.strings = {QString::number(j.id),
                 j.name,
                 j.user,
                 j.queue,
                 QString(),
                 QString::number(j.kOctets * 1024),
                 QString::number(std::max<int64_t>(0, j.impressions))};
    return true;
}

} // namespace tv
