#include "platform/CupsJobs.h"

#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <cups/cups.h>

namespace tv {

namespace {

QString text(ipp_attribute_t* a, int i = 0) {
    switch (ippGetValueTag(a)) {
    case IPP_TAG_NAME:
    case IPP_TAG_TEXT:
    case IPP_TAG_NAMELANG:
    case IPP_TAG_TEXTLANG:
    case IPP_TAG_URI:
    case IPP_TAG_KEYWORD:
    case IPP_TAG_STRING:
        return QString::fromUtf8(ippGetString(a, i, nullptr));
    default:
        return QString();
    }
}

int64_t integer(ipp_attribute_t* a, int64_t otherwise) {
    const ipp_tag_t tag = ippGetValueTag(a);
    return tag == IPP_TAG_INTEGER || tag == IPP_TAG_ENUM ? ippGetInteger(a, 0) : otherwise;
}

void resolution(ipp_attribute_t* a, int& x, int& y) {
    if (ippGetValueTag(a) != IPP_TAG_RESOLUTION)
        return;
    ipp_res_t units = IPP_RES_PER_INCH;
    int yres = 0;
    const int xres = ippGetResolution(a, 0, &yres, &units);
    const double scale = units == IPP_RES_PER_CM ? 2.54 : 1.0;
    x = int(std::lround(xres * scale));
    y = int(std::lround(yres * scale));
}

// The queue or class name of a job-printer-uri.
QString queueOf(const QString& uri) {
    QString path = QUrl(uri).path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = uri;
    for (const char* prefix : {"/printers/", "/classes/"}) {
        const qsizetype at = path.indexOf(QLatin1String(prefix));
        if (at >= 0) {
            path = path.mid(at + qsizetype(std::strlen(prefix)));
            break;
        }
    }
    path = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return QUrl::fromPercentEncoding(path.toUtf8());
}

void readMediaCol(ipp_t* col, CupsJob& job) {
    if (!col)
        return;
    for (ipp_attribute_t* a = ippFirstAttribute(col); a; a = ippNextAttribute(col)) {
        const char* n = ippGetName(a);
        if (!n)
            continue;
        if (!std::strcmp(n, "media-size") && ippGetValueTag(a) == IPP_TAG_BEGIN_COLLECTION) {
            ipp_t* size = ippGetCollection(a, 0);
            if (ipp_attribute_t* x = ippFindAttribute(size, "x-dimension", IPP_TAG_INTEGER))
                job.mediaWidth = ippGetInteger(x, 0);
            if (ipp_attribute_t* y = ippFindAttribute(size, "y-dimension", IPP_TAG_INTEGER))
                job.mediaLength = ippGetInteger(y, 0);
        } else if (!std::strcmp(n, "media-size-name") && job.media.isEmpty()) {
            job.media = text(a);
        } else if (!std::strcmp(n, "media-source") && job.mediaSource.isEmpty()) {
            job.mediaSource = text(a);
        }
    }
}

// Adds the finished jobs of an answer; returns how many jobs it held, finished or not.
int parseJobs(ipp_t* response, std::vector<CupsJob>& jobs) {
    CupsJob job;
    bool inJob = false;
    int count = 0;
    auto finish = [&] {
        count += inJob ? 1 : 0;
        // Only finished jobs: a scheduler asked for "completed" sends nothing else, but another server might.
        if (inJob && job.state >= IPP_JSTATE_CANCELED)
            jobs.push_back(std::move(job));
        job = CupsJob();
        inJob = false;
    };
    // One look-up per attribute: an answer holds some twenty for each of its jobs.
    enum Attr {
        Id,
        State,
        Uuid,
        Name,
        User,
        Uri,
        Created,
        Processing,
        Completed,
        Impressions,
        Sheets,
        KOctets,
        Copies,
        NumberUp,
        Sides,
        ColorMode,
        ColorModel,
        Media,
        MediaSource,
        MediaCol,
        Resolution
    };
    static const std::unordered_map<std::string_view, Attr> attrs = {{"job-id", Id},
                                                                     {"job-state", State},
                                                                     {"job-uuid", Uuid},
                                                                     {"job-name", Name},
                                                                     {"job-originating-user-name", User},
                                                                     {"job-printer-uri", Uri},
                                                                     {"time-at-creation", Created},
                                                                     {"time-at-processing", Processing},
                                                                     {"time-at-completed", Completed},
                                                                     {"job-impressions-completed", Impressions},
                                                                     {"job-media-sheets-completed", Sheets},
                                                                     {"job-k-octets", KOctets},
                                                                     {"copies", Copies},
                                                                     {"number-up", NumberUp},
                                                                     {"sides", Sides},
                                                                     {"print-color-mode", ColorMode},
                                                                     {"ColorModel", ColorModel},
                                                                     {"media", Media},
                                                                     {"media-source", MediaSource},
                                                                     {"media-col", MediaCol},
                                                                     {"printer-resolution", Resolution}};
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        const char* n = ippGetName(a);
        if (!n) {
            finish();
            continue;
        }
        if (ippGetGroupTag(a) != IPP_TAG_JOB)
            continue;
        inJob = true;
        const auto found = attrs.find(std::string_view(n));
        if (found == attrs.end())
            continue;
        switch (found->second) {
        case Id:
            job.id = int(integer(a, 0));
            break;
        case State:
            job.state = int(integer(a, 0));
            break;
        case Uuid:
            job.uuid = text(a);
            break;
        case Name:
            job.name = text(a);
            break;
        case User:
            job.user = text(a).trimmed();
            job.userKnown = !job.user.isEmpty();
            break;
        case Uri:
            job.printerUri = text(a);
            job.queue = queueOf(job.printerUri);
            break;
        case Created:
            job.created = integer(a, 0);
            break;
        case Processing:
            job.processing = integer(a, 0);
            break;
        case Completed:
            job.completed = integer(a, 0);
            break;
        case Impressions:
            job.impressions = integer(a, -1);
            break;
        case Sheets:
            job.sheets = integer(a, -1);
            break;
        case KOctets:
            job.kOctets = std::max<int64_t>(0, integer(a, 0));
            break;
        case Copies:
            job.copies = int(std::max<int64_t>(1, integer(a, 1)));
            break;
        case NumberUp:
            job.numberUp = int(std::max<int64_t>(1, integer(a, 1)));
            break;
        case Sides:
            job.sides = text(a);
            break;
        case ColorMode:
            job.colorMode = text(a);
            break;
        case ColorModel:
            job.colorModel = text(a);
            break;
        case Media:
            job.media = text(a);
            break;
        case MediaSource:
            job.mediaSource = text(a);
            break;
        case MediaCol:
            if (ippGetValueTag(a) == IPP_TAG_BEGIN_COLLECTION)
                readMediaCol(ippGetCollection(a, 0), job);
            break;
        case Resolution:
            resolution(a, job.xDpi, job.yDpi);
            break;
        }
    }
    finish();
    return count;
}

void sortJobs(std::vector<CupsJob>& jobs) {
    std::stable_sort(jobs.begin(), jobs.end(), [](const CupsJob& a, const CupsJob& b) {
        return a.finished() != b.finished() ? a.finished() < b.finished() : a.id < b.id;
    });
}

http_t* connectTo(const QString& server) {
    QByteArray host = server.trimmed().toUtf8();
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
    return httpConnect2(host.constData(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
}

// Sends the request (taking it) and returns the answer, or nullptr with error set.
ipp_t* ask(const QString& server, ipp_t* request, QString& error) {
    http_t* http = connectTo(server);
    if (!http) {
        ippDelete(request);
        error = QStringLiteral("the print server %1 does not answer")
                    .arg(server.isEmpty() ? QString::fromUtf8(cupsServer()) : server);
        return nullptr;
    }
    ipp_t* response = cupsDoRequest(http, request, "/");
    httpClose(http);
    if (!response || ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        error =
            QStringLiteral("the print server refused the request: %1").arg(QString::fromUtf8(cupsLastErrorString()));
        ippDelete(response);
        return nullptr;
    }
    error.clear();
    return response;
}

} // namespace

const std::vector<const char*>& CupsJobAttributes() {
    static const std::vector<const char*> names = {"job-id",
                                                   "job-uuid",
                                                   "job-name",
                                                   "job-originating-user-name",
                                                   "job-printer-uri",
                                                   "job-state",
                                                   "time-at-creation",
                                                   "time-at-processing",
                                                   "time-at-completed",
                                                   "job-impressions-completed",
                                                   "job-media-sheets-completed",
                                                   "job-k-octets",
                                                   "copies",
                                                   "sides",
                                                   "number-up",
                                                   "print-color-mode",
                                                   "ColorModel",
                                                   "media",
                                                   "media-col",
                                                   "media-source",
                                                   "printer-resolution"};
    return names;
}

CupsServer::CupsServer(QString server) : server_(std::move(server)) {}

bool CupsServer::finishedJobs(std::vector<CupsJob>& jobs, int64_t since) {
    jobs.clear();
    // A scheduler sends a limited number of jobs per answer (500 for CUPS); the rest come page by page.
    std::unordered_set<int> seen;
    // A scheduler that lists the newest first (CUPS does) has nothing newer after a page that ended before since.
    bool newestFirst = true;
    int64_t previous = INT64_MAX;
    for (int first = 1;;) {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "completed");
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "first-index", first);
        const auto& wanted = CupsJobAttributes();
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(wanted.size()), nullptr,
                      wanted.data());
        ipp_t* response = ask(server_, request, error_);
        if (!response)
            return false;
        std::vector<CupsJob> page;
        const int count = parseJobs(response, page);
        ippDelete(response);
        // A server that ignores first-index sends the same jobs again.
        bool fresh = false, allBefore = !page.empty();
        for (CupsJob& j : page) {
            newestFirst = newestFirst && j.finished() <= previous;
            previous = j.finished();
            allBefore = allBefore && j.finished() < since;
            if (seen.insert(j.id).second) {
                fresh = true;
                jobs.push_back(std::move(j));
            }
        }
        if (count == 0 || !fresh || (since > 0 && newestFirst && allBefore))
            break;
        first += count;
    }
    sortJobs(jobs);
    return true;
}

bool CupsServer::queues(std::vector<CupsQueue>& out) {
    out.clear();
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const wanted[] = {
        "printer-name",  "printer-type",         "print-color-mode-default",  "color-supported",
        "media-default", "media-source-default", "printer-resolution-default"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(sizeof wanted / sizeof *wanted), nullptr, wanted);
    ipp_t* response = ask(server_, request, error_);
    if (!response) {
        // A scheduler without any queue answers "not found".
        if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
            error_.clear();
            return true;
        }
        return false;
    }
    CupsQueue q;
    int type = 0;
    bool inPrinter = false;
    auto finish = [&] {
        if (inPrinter && !q.name.isEmpty() && !(type & CUPS_PRINTER_REMOTE)) {
            q.isClass = (type & CUPS_PRINTER_CLASS) != 0;
            out.push_back(q);
        }
        q = CupsQueue();
        type = 0;
        inPrinter = false;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        const char* n = ippGetName(a);
        if (!n) {
            finish();
            continue;
        }
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER)
            continue;
        inPrinter = true;
        if (!std::strcmp(n, "printer-name"))
            q.name = text(a);
        else if (!std::strcmp(n, "printer-type"))
            type = int(integer(a, 0));
        else if (!std::strcmp(n, "print-color-mode-default"))
            q.colorModeDefault = text(a);
        else if (!std::strcmp(n, "color-supported"))
            q.colorSupported = ippGetValueTag(a) == IPP_TAG_BOOLEAN && ippGetBoolean(a, 0);
        else if (!std::strcmp(n, "media-default"))
            q.mediaDefault = text(a);
        else if (!std::strcmp(n, "media-source-default"))
            q.mediaSourceDefault = text(a);
        else if (!std::strcmp(n, "printer-resolution-default"))
            resolution(a, q.xDpi, q.yDpi);
    }
    finish();
    ippDelete(response);
    return true;
}

bool ParseCupsJobsAnswer(const std::vector<QByteArray>& pages, std::vector<CupsJob>& jobs) {
    jobs.clear();
    std::unordered_set<int> seen;
    for (const QByteArray& bytes : pages) {
        struct Cursor {
            const QByteArray* data;
            qsizetype pos = 0;
        } in{&bytes};
        ipp_t* response = ippNew();
        const ipp_state_t state = ippReadIO(
            &in,
            [](void* ctx, ipp_uchar_t* out, size_t n) -> ssize_t {
                auto* cur = static_cast<Cursor*>(ctx);
                n = std::min(n, size_t(cur->data->size() - cur->pos));
                std::memcpy(out, cur->data->constData() + cur->pos, n);
                cur->pos += qsizetype(n);
                return ssize_t(n);
            },
            1, nullptr, response);
        if (state != IPP_STATE_DATA) {
            ippDelete(response);
            jobs.clear();
            return false;
        }
        std::vector<CupsJob> page;
        parseJobs(response, page);
        ippDelete(response);
        for (CupsJob& j : page)
            if (seen.insert(j.id).second)
                jobs.push_back(std::move(j));
    }
    sortJobs(jobs);
    return true;
}

} // namespace tv
