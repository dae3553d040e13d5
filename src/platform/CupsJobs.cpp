#include "platform/CupsJobs.h"
#include "platform/IppMessage.h"

#include <QUrl>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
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

constexpr size_t kSharedTexts = 4096;

struct ViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The texts that repeat from job to job (owners, printers, keywords), converted once and then shared. Bounded:
// an answer is outside input.
class Texts {
public:
    QString operator()(std::string_view s) {
        if (s.empty())
            return QString();
        const auto it = map_.find(s);
        if (it != map_.end())
            return it->second;
        QString q = QString::fromUtf8(s.data(), qsizetype(s.size()));
        if (map_.size() < kSharedTexts)
            map_.emplace(std::string(s), q);
        return q;
    }

private:
    std::unordered_map<std::string, QString, ViewHash, std::equal_to<>> map_;
};

QString fresh(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

int64_t integer(const IppValue& v, int64_t otherwise) {
    return v.isInteger() ? v.integer() : otherwise;
}

void resolution(const IppValue& v, int& x, int& y) {
    int32_t xres = 0, yres = 0;
    uint8_t units = 0;
    if (!v.resolution(xres, yres, units))
        return;
    const double scale = units == ipptag::DotsPerCm ? 2.54 : 1.0;
    x = int(std::lround(xres * scale));
    y = int(std::lround(yres * scale));
}

// The attributes a job is read from. One look-up per attribute: an answer holds some twenty for each of its jobs,
// so the name is matched by its length first.
enum Attr {
    Other,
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

Attr attrOf(std::string_view n) {
    struct Named {
        std::string_view name;
        Attr attr;
    };
    static constexpr Named names[] = {{"job-id", Id},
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
    // The names by length (none is longer than 26 characters; at most three share one).
    static const auto byLength = [] {
        std::array<std::array<const Named*, 4>, 27> table{};
        for (const Named& n : names)
            for (const Named*& slot : table[n.name.size()])
                if (!slot) {
                    slot = &n;
                    break;
                }
        return table;
    }();
    if (n.size() >= byLength.size())
        return Other;
    for (const Named* candidate : byLength[n.size()])
        if (candidate && candidate->name == n)
            return candidate->attr;
    return Other;
}

// Reads the jobs of the answers of one reading, sharing the texts that repeat.
class JobReader {
public:
    // Adds the finished jobs of an answer; returns how many jobs it held, finished or not.
    int read(const IppMessage& answer, std::vector<CupsJob>& jobs);

private:
    void readMediaCol(const IppValue& v, CupsJob& job);
    Texts texts_;
    struct Printer {
        QString uri, queue;
    };
    std::unordered_map<std::string, Printer, ViewHash, std::equal_to<>> printers_; // by job-printer-uri
    IppMessage collection_, size_;
};

void JobReader::readMediaCol(const IppValue& v, CupsJob& job) {
    if (!collection_.readCollection(v))
        return;
    const IppGroup& members = collection_.groups().front();
    for (uint32_t i = members.firstAttribute; i < members.firstAttribute + members.attributeCount; ++i) {
        const IppAttribute& a = collection_.attribute(i);
        const IppValue& first = collection_.firstValue(a);
        if (a.name == "media-size" && first.tag == ipptag::BeginCollection) {
            if (!size_.readCollection(first))
                continue;
            const IppGroup& dims = size_.groups().front();
            bool x = false, y = false;
            for (uint32_t k = dims.firstAttribute; k < dims.firstAttribute + dims.attributeCount; ++k) {
                const IppAttribute& d = size_.attribute(k);
                const IppValue& dv = size_.firstValue(d);
                if (dv.tag != ipptag::Integer)
                    continue;
                if (!x && d.name == "x-dimension") {
                    job.mediaWidth = dv.integer();
                    x = true;
                } else if (!y && d.name == "y-dimension") {
                    job.mediaLength = dv.integer();
                    y = true;
                }
            }
        } else if (a.name == "media-size-name" && job.media.isEmpty()) {
            job.media = texts_(first.text());
        } else if (a.name == "media-source" && job.mediaSource.isEmpty()) {
            job.mediaSource = texts_(first.text());
        }
    }
}

int JobReader::read(const IppMessage& answer, std::vector<CupsJob>& jobs) {
    int count = 0;
    for (const IppGroup& group : answer.groups()) {
        if (group.tag != ipptag::JobGroup || group.attributeCount == 0)
            continue;
        ++count;
        CupsJob& job = jobs.emplace_back();
        for (uint32_t i = group.firstAttribute; i < group.firstAttribute + group.attributeCount; ++i) {
            const IppAttribute& a = answer.attribute(i);
            const Attr attr = attrOf(a.name);
            if (attr == Other)
                continue;
            const IppValue& v = answer.firstValue(a);
            switch (attr) {
            case Other:
                break;
            case Id:
                job.id = int(integer(v, 0));
                break;
            case State:
                job.state = int(integer(v, 0));
                break;
            case Uuid:
                job.uuid = fresh(v.text());
                break;
            case Name:
                job.name = fresh(v.text());
                break;
            case User:
                // Only a name withheld altogether is unknown: a name sent empty is the name the job carries.
                job.user = texts_(v.text()).trimmed();
                job.userKnown = v.isText();
                break;
            case Uri: {
                const std::string_view uri = v.text();
                const auto p = printers_.find(uri);
                if (p != printers_.end()) {
                    job.printerUri = p->second.uri;
                    job.queue = p->second.queue;
                } else {
                    job.printerUri = fresh(uri);
                    job.queue = queueOf(job.printerUri);
                    if (printers_.size() < kSharedTexts)
                        printers_.emplace(std::string(uri), Printer{job.printerUri, job.queue});
                }
                break;
            }
            case Created:
                job.created = integer(v, 0);
                break;
            case Processing:
                job.processing = integer(v, 0);
                break;
            case Completed:
                job.completed = integer(v, 0);
                break;
            case Impressions:
                job.impressions = integer(v, -1);
                break;
            case Sheets:
                job.sheets = integer(v, -1);
                break;
            case KOctets:
                job.kOctets = std::max<int64_t>(0, integer(v, 0));
                break;
            case Copies:
                job.copies = int(std::max<int64_t>(1, integer(v, 1)));
                break;
            case NumberUp:
                job.numberUp = int(std::max<int64_t>(1, integer(v, 1)));
                break;
            case Sides:
                job.sides = texts_(v.text());
                break;
            case ColorMode:
                job.colorMode = texts_(v.text());
                break;
            case ColorModel:
                job.colorModel = texts_(v.text());
                break;
            case Media:
                job.media = texts_(v.text());
                break;
            case MediaSource:
                job.mediaSource = texts_(v.text());
                break;
            case MediaCol:
                if (v.tag == ipptag::BeginCollection)
                    readMediaCol(v, job);
                break;
            case Resolution:
                resolution(v, job.xDpi, job.yDpi);
                break;
            }
        }
        // Only finished jobs: a scheduler asked for "completed" sends nothing else, but another server might.
        if (job.state < IPP_JSTATE_CANCELED)
            jobs.pop_back();
    }
    return count;
}

void sortJobs(std::vector<CupsJob>& jobs) {
    const auto before = [](const CupsJob& a, const CupsJob& b) {
        return a.finished() != b.finished() ? a.finished() < b.finished() : a.id < b.id;
    };
    // A scheduler lists the newest first: turning that round is all most readings need. (Ids are unique here, so
    // no two jobs compare equal and the order is the one a stable sort gives.)
    if (std::is_sorted(jobs.rbegin(), jobs.rend(), before))
        std::reverse(jobs.begin(), jobs.end());
    else
        std::stable_sort(jobs.begin(), jobs.end(), before);
}

// The wait for one request: the print server must send something at least every readSeconds, and the caller may
// end the wait at any moment. libcups asks it each time a short wait passed without a byte.
struct Waiting {
    const std::function<bool()>& interrupt;
    double readSeconds, answerSeconds;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now(), lastByte = started;
    bool timedOut = false, wholeAnswer = false, interrupted = false;

    bool keepWaiting() {
        if (interrupt && interrupt()) {
            interrupted = true;
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        // A server that sends a byte now and then is bounded as well, by the answer as a whole.
        wholeAnswer = now - started >= std::chrono::duration<double>(answerSeconds);
        if (wholeAnswer || now - lastByte >= std::chrono::duration<double>(readSeconds)) {
            timedOut = true;
            return false;
        }
        return true;
    }
    void progressed() { lastByte = std::chrono::steady_clock::now(); }
    // Why a request failed, when the wait ended it; else otherwise.
    QString why(const QString& name, const QString& otherwise) const {
        if (interrupted)
            return QStringLiteral("the request to the print server %1 was interrupted").arg(name);
        if (timedOut && wholeAnswer)
            return QStringLiteral("the print server %1 did not finish its answer within %2 seconds (timed out)")
                .arg(name, QString::number(answerSeconds));
        if (timedOut)
            return QStringLiteral("the print server %1 did not answer within %2 seconds (timed out)")
                .arg(name, QString::number(readSeconds));
        return otherwise;
    }
};

// How often libcups hands a silent wait back to us.
constexpr double kWaitSlice = 0.2;

int onWait(http_t*, void* waiting) {
    return static_cast<Waiting*>(waiting)->keepWaiting() ? 1 : 0;
}

// A connection whose every wait goes through waiting; nullptr when the server cannot be reached in time.
http_t* connectTo(const QString& server, Waiting& waiting) {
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
    http_t* http = httpConnect2(host.constData(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                int(waiting.readSeconds * 1000), nullptr);
    if (http)
        httpSetTimeout(http, kWaitSlice, onWait, &waiting);
    return http;
}

QString notAnswering(const QString& name) {
    return QStringLiteral("the print server %1 does not answer").arg(name);
}

// Sends the request (taking it) and returns the answer, or nullptr with error set.
ipp_t* ask(const QString& server, const QString& name, ipp_t* request, Waiting& waiting, QString& error) {
    http_t* http = connectTo(server, waiting);
    if (!http) {
        ippDelete(request);
        error = notAnswering(name);
        return nullptr;
    }
    ipp_t* response = cupsDoRequest(http, request, "/");
    httpClose(http);
    if (!response || ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        error = waiting.why(name, QStringLiteral("the print server %1 refused the request: %2")
                                      .arg(name, QString::fromUtf8(cupsLastErrorString())));
        ippDelete(response);
        return nullptr;
    }
    error.clear();
    return response;
}

// Sends the request that make() builds and gives the answer's bytes as they came, or false with error set; an
// answer longer than limit is refused (oversized) without keeping more than limit bytes of it. The request goes
// again once the server asks for a login that libcups can give.
bool askForBytes(const QString& server, const QString& name, const std::function<ipp_t*()>& make, Waiting& waiting,
                 qint64 limit, QByteArray& body, bool& oversized, QString& error) {
    body.clear();
    oversized = false;
    http_t* http = connectTo(server, waiting);
    if (!http) {
        error = waiting.why(name, notAnswering(name));
        return false;
    }
    const std::unique_ptr<http_t, void (*)(http_t*)> closer(http, httpClose);
    http_status_t status = HTTP_STATUS_ERROR;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::unique_ptr<ipp_t, void (*)(ipp_t*)> request(make(), ippDelete);
        waiting.progressed();
        status = cupsSendRequest(http, request.get(), "/", ippLength(request.get()));
        while (status == HTTP_STATUS_CONTINUE)
            status = httpUpdate(http);
        if (status != HTTP_STATUS_UNAUTHORIZED || attempt > 0)
            break;
        httpFlush(http);
        if (cupsDoAuthentication(http, "POST", "/") != 0 ||
            httpReconnect2(http, int(waiting.readSeconds * 1000), nullptr) != 0)
            break;
    }
    if (status != HTTP_STATUS_OK) {
        // A connection whose wait ended is not read any further: flushing would wait again.
        if (!waiting.timedOut && !waiting.interrupted)
            httpFlush(http);
        error = waiting.why(name, QStringLiteral("the print server %1 refused the request: %2")
                                      .arg(name, QString::fromUtf8(httpStatus(status))));
        return false;
    }
    auto tooLong = [&] {
        oversized = true;
        body.clear();
        error = QStringLiteral("the print server %1 sent an answer of more than %2 bytes; it was refused")
                    .arg(name)
                    .arg(limit);
        return false;
    };
    // A length the server announces is refused before anything of it is read.
    const char* announced = httpGetField(http, HTTP_FIELD_CONTENT_LENGTH);
    if (announced && *announced && QByteArray(announced).trimmed().toLongLong() > limit)
        return tooLong();
    char buffer[65536];
    ssize_t n = 0;
    while ((n = httpRead2(http, buffer, sizeof buffer)) > 0) {
        if (body.size() + n > limit)
            return tooLong();
        body.append(buffer, qsizetype(n));
        waiting.progressed();
        // A server that trickles never lets a wait pass silently: the bounds are checked between the pieces too.
        if (!waiting.keepWaiting())
            break;
    }
    if (n < 0 || waiting.interrupted || waiting.timedOut) {
        body.clear();
        error = waiting.why(name, QStringLiteral("the print server %1's answer broke off").arg(name));
        return false;
    }
    error.clear();
    return true;
}

// The answer's own status: false, with error set, unless it succeeded.
bool answerSucceeded(const IppMessage& answer, const QString& name, QString& error) {
    if (answer.code() <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return true;
    QString why = QString::fromUtf8(ippErrorString(ipp_status_t(answer.code())));
    for (const IppGroup& g : answer.groups())
        if (g.tag == ipptag::OperationGroup)
            if (const IppAttribute* a = answer.find(g, "status-message"))
                if (!answer.firstValue(*a).text().empty())
                    why = fresh(answer.firstValue(*a).text());
    error = name.isEmpty() ? QStringLiteral("the print server refused the request: %1").arg(why)
                           : QStringLiteral("the print server %1 refused the request: %2").arg(name, why);
    return false;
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

CupsServer::CupsServer(QString server, CupsLimits limits)
    : server_(std::move(server)), limits_(limits), pageJobs_(std::max(1, limits.pageJobs)) {}

QString CupsServer::name() const {
    if (!server_.trimmed().isEmpty())
        return server_.trimmed();
    // The environment's server, with the port it names (a local socket has none).
    const QString host = QString::fromUtf8(cupsServer());
    return host.startsWith(QLatin1Char('/')) ? host : QStringLiteral("%1:%2").arg(host).arg(ippPort());
}

bool CupsServer::askForJobs(int first, QByteArray& body, bool& oversized) {
    const int limit = pageJobs_;
    auto request = [first, limit] {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "completed");
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "first-index", first);
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", limit);
        const auto& wanted = CupsJobAttributes();
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(wanted.size()), nullptr,
                      wanted.data());
        return request;
    };
    Waiting waiting{interrupt_, limits_.readSeconds, limits_.answerSeconds};
    const bool ok = askForBytes(server_, name(), request, waiting, limits_.answerBytes, body, oversized, error_);
    interrupted_ = waiting.interrupted;
    return ok;
}

bool CupsServer::finishedJobs(std::vector<CupsJob>& jobs, int64_t since) {
    jobs.clear();
    interrupted_ = false;
    notice_.clear();
    // A scheduler sends a limited number of jobs per answer; the rest come page by page.
    std::unordered_set<int> seen;
    // A scheduler that lists the newest first (CUPS does) has nothing newer after a page that ended before since.
    bool newestFirst = true;
    int64_t previous = INT64_MAX;
    int passedOver = 0;
    JobReader reader;
    QByteArray body;
    IppMessage answer;
    for (int first = 1;;) {
        if (interrupt_ && interrupt_()) {
            interrupted_ = true;
            error_ = QStringLiteral("the request to the print server %1 was interrupted").arg(name());
            jobs.clear();
            return false;
        }
        bool oversized = false;
        if (!askForJobs(first, body, oversized)) {
            jobs.clear();
            if (!oversized)
                return false;
            if (pageJobs_ > 1) {
                // Refused whole; the next reading asks for answers half as large.
                pageJobs_ = std::max(1, pageJobs_ / 2);
                error_ += QStringLiteral(", and the next reading asks for %1 job(s) an answer").arg(pageJobs_);
                return false;
            }
            // One job alone is beyond the limit: it cannot be read at all, and it must not hold the others back.
            if (++passedOver > CupsLimits::kPassedOver)
                return false;
            notice_ = QStringLiteral("The print server %1 sent more than %2 bytes for a single job; that job cannot "
                                     "be read and was passed over.")
                          .arg(name())
                          .arg(limits_.answerBytes);
            first += 1;
            continue;
        }
        if (!answer.read(std::string_view(body.constData(), size_t(body.size())))) {
            error_ = QStringLiteral("the print server %1's answer cannot be read: %2").arg(name(), answer.error());
            jobs.clear();
            return false;
        }
        if (!answerSucceeded(answer, name(), error_)) {
            jobs.clear();
            return false;
        }
        std::vector<CupsJob> page;
        const int count = reader.read(answer, page);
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
    interrupted_ = false;
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const wanted[] = {
        "printer-name",  "printer-type",         "print-color-mode-default",  "color-supported",
        "media-default", "media-source-default", "printer-resolution-default"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(sizeof wanted / sizeof *wanted), nullptr, wanted);
    Waiting waiting{interrupt_, limits_.readSeconds, limits_.answerSeconds};
    ipp_t* response = ask(server_, name(), request, waiting, error_);
    interrupted_ = waiting.interrupted;
    if (!response) {
        // A scheduler without any queue answers "not found".
        if (!waiting.timedOut && !waiting.interrupted && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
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

bool ParseCupsJobsAnswer(const std::vector<QByteArray>& pages, std::vector<CupsJob>& jobs, QString* error) {
    jobs.clear();
    IppMessage answer;
    // Every page is checked before any job is made, and counted, so the jobs are placed once.
    size_t count = 0;
    for (const QByteArray& bytes : pages) {
        QString why;
        if (!answer.read(std::string_view(bytes.constData(), size_t(bytes.size()))))
            why = answer.error();
        else if (answerSucceeded(answer, QString(), why))
            why.clear();
        if (!why.isEmpty()) {
            if (error)
                *error = why;
            return false;
        }
        for (const IppGroup& g : answer.groups())
            count += g.tag == ipptag::JobGroup ? 1 : 0;
    }
    jobs.reserve(count);
    std::unordered_set<int> seen;
    seen.reserve(count);
    JobReader reader;
    for (const QByteArray& bytes : pages) {
        answer.read(std::string_view(bytes.constData(), size_t(bytes.size())));
        const size_t from = jobs.size();
        reader.read(answer, jobs);
        // The first of the jobs an id names counts (a page may repeat one that an earlier page gave).
        const auto kept = std::remove_if(jobs.begin() + std::ptrdiff_t(from), jobs.end(),
                                         [&](const CupsJob& j) { return !seen.insert(j.id).second; });
        jobs.erase(kept, jobs.end());
    }
    sortJobs(jobs);
    return true;
}

} // namespace tv
