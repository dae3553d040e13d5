#include "database/EventRecords.h"

#include "core/Translator.h"

#include <QFile>
#include <QUrl>
#include <algorithm>
#include <cups/cups.h>

namespace tv {

namespace {

constexpr qint64 kHeaderSize = 0x30;
constexpr qint64 kFixedPart = 56;

uint32_t le32(const QByteArray& b, qint64 at) {
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const QByteArray& b, qint64 at) {
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return uint16_t(p[0] | p[1] << 8);
}

// The UTF-16LE string at `at`, ended by a zero unit before `limit`; false when it is not ended there.
bool readString(const QByteArray& rec, qint64& at, qint64 limit, QString& out) {
    for (qint64 i = at; i + 2 <= limit; i += 2) {
        if (le16(rec, i) == 0) {
            out = QString::fromUtf16(reinterpret_cast<const char16_t*>(rec.constData() + at), (i - at) / 2);
            at = i + 2;
            return true;
        }
    }
    return false;
}

} // namespace

EvtFileSource::EvtFileSource(QString path) : path_(std::move(path)) {}
EvtFileSource::~EvtFileSource() = default;

bool EvtFileSource::open() {
    file_ = std::make_unique<QFile>(path_);
    if (!file_->open(QIODevice::ReadOnly))
        return false;
    size_ = file_->size();
    if (size_ < kHeaderSize)
        return false;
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
    length_ = end >= start_ ? end - start_ : (size_ - start_) + (end - kHeaderSize);
    return true;
}

qint64 EvtFileSource::physical(qint64 logical) const {
    const qint64 p = start_ + logical;
    return p < size_ ? p : kHeaderSize + (p - size_);
}

QByteArray EvtFileSource::copy(qint64 logical, qint64 length) const {
    QByteArray out;
    out.reserve(length);
    while (length > 0) {
        const qint64 p = physical(logical);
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
    const uint32_t length = le32(copy(pos_, 4), 0);
    // The end-of-file record.
    if (length == 0x28 && left >= 8 && le32(copy(pos_ + 4, 4), 0) == 0x11111111) {
        ended_ = true;
        return false;
    }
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
    if (!readString(rec, p, limit, r.source))
        return stop(at, QStringLiteral("SourceName"));
    const int count = le16(rec, 26);
    p = stringOffset;
    for (int i = 0; i < count; ++i) {
        QString s;
        if (!readString(rec, p, limit, s))
            return stop(at, QStringLiteral("string %1").arg(i + 1));
        r.strings << s;
    }
    pos_ += length;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

CupsJobSource::CupsJobSource(QString server) : server_(std::move(server)) {}

bool CupsJobSource::open() {
    QByteArray host = server_.trimmed().toUtf8();
    int port = ippPort();
    if (host.isEmpty()) {
        host = cupsServer();
    } else if (!host.startsWith('/')) {
        const QUrl url(QStringLiteral("ipp://") + QString::fromUtf8(host));
        if (url.port() > 0) {
            port = url.port();
            host = url.host().toUtf8();
        }
    }
    http_t* http = httpConnect2(host.constData(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (!http)
        return false;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "completed");
    static const char* const wanted[] = {"job-id",
                                         "job-name",
                                         "job-originating-user-name",
                                         "job-printer-uri",
                                         "job-k-octets",
                                         "job-impressions-completed",
                                         "time-at-completed",
                                         "job-state"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(sizeof wanted / sizeof *wanted), nullptr, wanted);
    ipp_t* response = cupsDoRequest(http, request, "/");
    httpClose(http);
    if (!response)
        return false;
    if (ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        ippDelete(response);
        return false;
    }
    Job job;
    bool inJob = false;
    int state = 0;
    auto finish = [&] {
        if (inJob && state == IPP_JSTATE_COMPLETED)
            jobs_.push_back(job);
        job = Job();
        job.userWithheld = true; // until the job says whose it is
        inJob = false;
        state = 0;
    };
    job.userWithheld = true;
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        const char* name = ippGetName(a);
        if (!name) {
            finish();
            continue;
        }
        if (ippGetGroupTag(a) != IPP_TAG_JOB)
            continue;
        inJob = true;
        const QByteArray n(name);
        const ipp_tag_t tag = ippGetValueTag(a);
        const bool text = tag == IPP_TAG_NAME || tag == IPP_TAG_TEXT || tag == IPP_TAG_NAMELANG ||
                          tag == IPP_TAG_TEXTLANG || tag == IPP_TAG_URI || tag == IPP_TAG_KEYWORD;
        auto str = [&] { return text ? QString::fromUtf8(ippGetString(a, 0, nullptr)) : QString(); };
        if (n == "job-id")
            job.id = ippGetInteger(a, 0);
        else if (n == "job-name")
            job.name = str();
        else if (n == "job-originating-user-name") {
            job.user = str();
            job.userWithheld = !text || job.user.isEmpty();
        } else if (n == "job-printer-uri") {
            const QString uri = str();
            job.queue = uri.mid(uri.lastIndexOf(QLatin1Char('/')) + 1);
        } else if (n == "job-k-octets")
            job.kOctets = ippGetInteger(a, 0);
        else if (n == "job-impressions-completed")
            job.impressions = tag == IPP_TAG_INTEGER ? ippGetInteger(a, 0) : -1;
        else if (n == "time-at-completed")
            job.completed = tag == IPP_TAG_INTEGER ? uint32_t(ippGetInteger(a, 0)) : 0;
        else if (n == "job-state")
            state = ippGetInteger(a, 0);
    }
    finish();
    ippDelete(response);
    std::stable_sort(jobs_.begin(), jobs_.end(), [](const Job& a, const Job& b) {
        return a.completed != b.completed ? a.completed < b.completed : a.id < b.id;
    });
    return true;
}

bool CupsJobSource::next(EventRecord& r) {
    if (next_ >= jobs_.size())
        return false;
    const Job& j = jobs_[next_];
    if (j.userWithheld) {
        stop_ = Translate(996, QStringLiteral("The print server %1 does not show who printed job %2, so the collection "
                                              "stopped before that job. The server shows the user names of other "
                                              "users' jobs only to its administrators: run the collection as a "
                                              "member of the server's administrator group, or have the server show "
                                              "job owners (its JobPrivateValues setting)."))
                    .arg(server_.isEmpty() ? QStringLiteral("localhost") : server_)
                    .arg(j.id);
        next_ = jobs_.size();
        return false;
    }
    ++next_;
    r = EventRecord();
    r.timeWritten = j.completed;
    r.eventId = kPrintEventId;
    r.source = QStringLiteral("Print");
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
