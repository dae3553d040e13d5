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
    // Adds the finished jobs of an answer, the first of them listed at position first; returns how many jobs it
    // held, finished or not.
    int read(const IppMessage& answer, std::vector<CupsJob>& jobs, int first = 0);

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

int JobReader::read(const IppMessage& answer, std::vector<CupsJob>& jobs, int first) {
    int count = 0;
    for (const IppGroup& group : answer.groups()) {
        if (group.tag != ipptag::JobGroup || group.attributeCount == 0)
            continue;
        ++count;
        CupsJob& job = jobs.emplace_back();
        job.listed = first > 0 ? first + count - 1 : 0;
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
    double readSeconds, answerSeconds, connectSeconds;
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
    // A request that failed while a stop was wanted was ended by it (a signal breaks a wait before it is asked).
    void failed() {
        if (!interrupted && interrupt && interrupt())
            interrupted = true;
    }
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
                                int(waiting.connectSeconds * 1000), nullptr);
    if (http)
        httpSetTimeout(http, kWaitSlice, onWait, &waiting);
    return http;
}

QString notAnswering(const QString& name) {
    return QStringLiteral("the print server %1 does not answer").arg(name);
}

QString hungUp(const QString& name) {
    return QStringLiteral("the print server %1 closed the connection without an answer").arg(name);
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
    // No HTTP status at all: the connection ended before an answer (libcups then reports errno's last text).
    const bool noAnswer = !response && httpGetStatus(http) == HTTP_STATUS_ERROR;
    httpClose(http);
    if (!response || ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        waiting.failed();
        error = waiting.why(name, noAnswer ? hungUp(name)
                                           : QStringLiteral("the print server %1 refused the request: %2")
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
        waiting.failed();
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
        waiting.failed();
        // A connection whose wait ended is not read any further: flushing would wait again.
        if (!waiting.timedOut && !waiting.interrupted && status != HTTP_STATUS_ERROR)
            httpFlush(http);
        error = waiting.why(name, status == HTTP_STATUS_ERROR
                                      ? hungUp(name)
                                      : QStringLiteral("the print server %1 refused the request: %2")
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
    const qint64 length = announced && *announced ? QByteArray(announced).trimmed().toLongLong() : -1;
    if (length > limit)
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
    // An answer shorter than announced broke off: the connection's fault, not the jobs'.
    if (n < 0 || waiting.interrupted || waiting.timedOut || (length >= 0 && body.size() < length)) {
        body.clear();
        waiting.failed();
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

QString CupsPassedOver::key() const {
    return QStringLiteral("job %1 %2").arg(id).arg(identity);
}

CupsServer::CupsServer(QString server, CupsLimits limits)
    : server_(std::move(server)), limits_(limits), pageJobs_(std::max(1, limits.pageJobs)), timelyJobs_(pageJobs_) {}

QString CupsServer::name() const {
    if (!server_.trimmed().isEmpty())
        return server_.trimmed();
    // The environment's server, with the port it names (a local socket has none).
    const QString host = QString::fromUtf8(cupsServer());
    return host.startsWith(QLatin1Char('/')) ? host : QStringLiteral("%1:%2").arg(host).arg(ippPort());
}

struct CupsServer::Asked {
    bool oversized = false, timedOut = false;
};

bool CupsServer::askForJobs(const char* which, int first, int limit, const std::vector<const char*>& attributes,
                            QByteArray& body, Asked& asked) {
    auto request = [&] {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, which);
        if (first > 0) {
            ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "first-index", first);
            ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", limit);
        }
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(attributes.size()),
                      nullptr, attributes.data());
        return request;
    };
    // A reading's requests are bounded, whatever the server answers.
    if (++requests_ > CupsLimits::kRequests) {
        error_ = QStringLiteral("the print server %1 took more than %2 requests for one reading; the next reading "
                                "goes on")
                     .arg(name())
                     .arg(CupsLimits::kRequests);
        return false;
    }
    Waiting waiting{interrupt_, limits_.readSeconds, limits_.answerSeconds, limits_.connectSeconds};
    const bool ok = askForBytes(server_, name(), request, waiting, limits_.answerBytes, body, asked.oversized, error_);
    interrupted_ = waiting.interrupted;
    asked.timedOut = waiting.timedOut;
    return ok;
}

namespace {

// The attributes that name a job: what a reading asks for a job it cannot read.
const std::vector<const char*>& namingAttributes() {
    static const std::vector<const char*> names = {"job-id",           "job-uuid",         "job-state",
                                                   "job-printer-uri",  "time-at-creation", "time-at-processing",
                                                   "time-at-completed"};
    return names;
}

// A job passed over, as its naming attributes name it. What tells it from any other, from reading to reading: its
// id with its uuid, else with its printer and creation time (a scheduler that lost its history gives ids again).
CupsPassedOver passedOverOf(const CupsJob& job, int place = 0, const QString& why = {}, bool known = false) {
    CupsPassedOver p;
    p.listed = place;
    p.why = why;
    p.id = job.id;
    p.identity = job.uuid.isEmpty() ? job.printerUri + QLatin1Char(' ') + QString::number(job.created) : job.uuid;
    p.queue = job.queue;
    p.finished = job.finished();
    p.known = known;
    return p;
}

QString passedKey(const CupsJob& job) {
    return passedOverOf(job).key();
}

// The ids of the jobs of an answer.
std::vector<int> jobIds(const IppMessage& answer) {
    std::vector<int> ids;
    for (const IppGroup& g : answer.groups())
        if (g.tag == ipptag::JobGroup)
            if (const IppAttribute* a = answer.find(g, "job-id"))
                ids.push_back(int(integer(answer.firstValue(*a), 0)));
    return ids;
}

} // namespace

bool CupsServer::nameJobs(int first, int count, std::vector<CupsJob>& named, int& held, QString& why) {
    named.clear();
    held = 0;
    why.clear();
    QByteArray body;
    Asked asked;
    if (!askForJobs("completed", first, count, namingAttributes(), body, asked)) {
        if (asked.oversized)
            why = error_;
        return false;
    }
    IppMessage answer;
    if (!answer.read(std::string_view(body.constData(), size_t(body.size())))) {
        why = answer.error();
        return false;
    }
    if (!answerSucceeded(answer, name(), error_))
        return false;
    JobReader reader;
    held = reader.read(answer, named, first);
    return true;
}

int CupsServer::lowestOpenJob() {
    QByteArray body;
    Asked asked;
    static const std::vector<const char*> id = {"job-id"};
    IppMessage answer;
    if (!askForJobs("not-completed", 0, 0, id, body, asked) ||
        !answer.read(std::string_view(body.constData(), size_t(body.size()))) ||
        answer.code() > IPP_STATUS_OK_EVENTS_COMPLETE)
        return -1;
    const std::vector<int> ids = jobIds(answer);
    if (ids.empty())
        return newestSeen_; // nothing open: every later job gets a higher id than those listed so far
    return *std::min_element(ids.begin(), ids.end());
}

bool CupsServer::stopped() {
    interrupted_ = true;
    error_ = QStringLiteral("the request to the print server %1 was interrupted").arg(name());
    return false;
}

void CupsServer::recorded(int64_t mark) {
    if (pendingFloor_.id > 0) {
        floor_.id = pendingFloor_.id;
        floor_.mark = mark;
    } else {
        floor_ = Floor();
    }
    pendingFloor_ = Floor();
}

bool CupsServer::finishedJobs(std::vector<CupsJob>& jobs) {
    CupsReading reading;
    const bool ok = readFinishedJobs(reading) && reading.whole;
    jobs = ok ? std::move(reading.jobs) : std::vector<CupsJob>();
    return ok;
}

bool CupsServer::readFinishedJobs(CupsReading& reading, int64_t mark) {
    reading = CupsReading();
    interrupted_ = false;
    answersBroken_ = false;
    requests_ = 0;
    error_.clear();
    std::vector<CupsJob>& jobs = reading.jobs;
    const QString server = name();
    // A scheduler lists by id, the newest first, and a job finishes out of that order (a long job beside short
    // ones): the reading may end only below the lowest job that was still open when a reading handed over from
    // this mark began, and once it has listed a job older than the mark. Every job below was handed over then.
    const int floor = floor_.id > 0 && floor_.mark == mark && mark > 0 ? floor_.id : 0;
    pendingFloor_ = Floor();
    // Where the next reading may end is learnt now, before the list is read, when the list is long enough to
    // be worth it.
    if (longList_) {
        pendingFloor_.id = lowestOpenJob();
        if (interrupted_)
            return stopped();
    }
    const int normal = std::max(1, limits_.pageJobs);
    // A reading that may end early needs to list about as far as the last one did: its first page reaches not
    // much further, and so does not hold an unreadable job deep in the list again and again.
    int size = floor > 0 && reach_ > 0 ? std::clamp(2 * reach_, std::min(8, pageJobs_), pageJobs_) : pageJobs_;
    reach_ = 0;
    bool refused = false, late = false;
    int answers = 0, earned = 0;
    qint64 answeredBytes = 0, answeredJobs = 0;
    double slowest = 0;
    std::unordered_set<int> seen;
    int firstId = 0, previousId = INT_MAX, stale = 0;
    bool byId = true, pastFloor = false, stopAfter = false;
    JobReader reader;
    QByteArray body;
    IppMessage answer;
    // The named jobs whose own answer this reading could not decode (asked for again at the next reading).
    QSet<QString> undecodable;
    int firstUndecodable = 0;
    // The names of the jobs listed from namesFirst on, learnt when an answer failed: jobs passed over before are
    // then left out of the next answer instead of searched for again.
    std::vector<CupsJob> names;
    int namesFirst = 0, namesHeld = 0;
    int first = 1; // the place the next answer starts at
    auto nameOf = [&](int place) -> const CupsJob* {
        const qsizetype at = place - namesFirst;
        if (at >= 0 && at < qsizetype(names.size()) && names[size_t(at)].listed == place)
            return &names[size_t(at)];
        // A job of the page that was not finished is left out of it.
        for (const CupsJob& j : names)
            if (j.listed == place)
                return &j;
        return nullptr;
    };
    // How many jobs from first on are not known to be passed over before, as far as their names are known.
    auto knownAhead = [&] {
        int ahead = 0;
        const CupsJob* n = nullptr;
        while ((n = nameOf(first + ahead)) && !passedOver_.contains(passedKey(*n)))
            ++ahead;
        return n ? ahead : INT_MAX;
    };
    auto passOver = [&](const CupsJob& job, int place, const QString& why, bool known) {
        reading.passedOver.push_back(passedOverOf(job, place, why, known));
        pastFloor = pastFloor || (floor > 0 && job.id <= floor);
        if (!stopAfter && pastFloor && job.finished() < mark) {
            stopAfter = true;
            reach_ = place;
        }
    };
    // Learns the names of the jobs from first on, count of them or, when those cannot be read, of the first alone:
    // 1 learnt, 0 the request failed (error_ set), -1 the job at first cannot be named (why in cause).
    const int namesFit = int(std::clamp<qint64>(limits_.answerBytes / 600, 1, normal));
    auto learnNames = [&](int count, QString& cause) {
        for (count = std::min(count, namesFit);; count = 1) {
            if (nameJobs(first, count, names, namesHeld, cause)) {
                namesFirst = first;
                return 1;
            }
            if (cause.isEmpty())
                return 0;
            if (count == 1)
                return -1;
        }
    };
    // The place cannot be named: the server's answers are broken, and nothing is passed over for them.
    auto brokenAnswers = [&](const QString& cause) {
        answersBroken_ = true;
        error_ = QStringLiteral("the print server %1's answer cannot be read: %2").arg(server, cause);
        return false;
    };
    auto finish = [&](bool complete) {
        if (complete && !undecodable.isEmpty()) {
            complete = false;
            error_ = QStringLiteral("the print server %1 sent an answer for print job %2 that cannot be decoded; it "
                                    "is asked for again at the next reading")
                         .arg(server)
                         .arg(firstUndecodable);
        }
        for (CupsPassedOver& p : reading.passedOver)
            p.known = !passedOver_.insert(p.key()) || p.known;
        // A job undecodable now and in the next reading that reaches it is passed over; one this reading did not
        // reach keeps its standing, and one it read loses it. Bounded: the keys come from the print server.
        if (!undecodable_.isEmpty())
            for (const CupsJob& j : jobs)
                undecodable_.remove(passedKey(j));
        for (const QString& k : std::as_const(undecodable_))
            if (!reading.whole && !complete && undecodable.size() < 4096)
                undecodable.insert(k);
        undecodable_ = undecodable;
        sortJobs(jobs);
        reading.complete = complete;
        longList_ = !(reading.whole && answers == 1);
        if (reading.whole)
            reach_ = 0;
        if (!late) {
            // The next reading starts with the page this one earned after a refusal, and the page grows back
            // across readings that complete with answers well in time.
            int next = refused ? std::max(1, earned) : pageJobs_;
            if (complete && answers > 0 && slowest < limits_.readSeconds / 3) {
                timelyJobs_ = std::min(normal, timelyJobs_ * 2);
                next = std::min(timelyJobs_, next * 2);
            }
            pageJobs_ = std::clamp(next, 1, normal);
        }
        return complete;
    };
    for (;;) {
        if (interrupt_ && interrupt_())
            return finish(stopped());
        // Where the names of the jobs are known, a job passed over before is left out without asking, and the
        // answer before it ends just before it.
        if (const CupsJob* n = nameOf(first); n && !seen.count(n->id) && passedOver_.contains(passedKey(*n))) {
            passOver(*n, first, QString(), true);
            first += 1;
            continue;
        }
        size = std::min(size, std::max(1, knownAhead()));
        Asked asked;
        const auto started = std::chrono::steady_clock::now();
        QString why;
        bool tooBig = false;
        if (!askForJobs("completed", first, size, CupsJobAttributes(), body, asked)) {
            if (asked.timedOut && !interrupted_) {
                // A page the server could not gather in time is halved for the next reading, and trusted no more.
                late = true;
                timelyJobs_ = std::max(1, size / 2);
                pageJobs_ = std::min(pageJobs_, timelyJobs_);
            }
            if (!asked.oversized)
                return finish(false);
            refused = tooBig = true;
            why = QStringLiteral("the print server %1 sent more than %2 bytes for it")
                      .arg(server)
                      .arg(limits_.answerBytes);
        } else if (!answer.read(std::string_view(body.constData(), size_t(body.size())))) {
            why = QStringLiteral("its answer cannot be decoded: %1").arg(answer.error());
        } else if (!answerSucceeded(answer, server, error_)) {
            return finish(false);
        }
        ++answers;
        if (!why.isEmpty()) {
            // Which jobs the page holds, when jobs passed over before may be among them (those are then left out
            // without a search), or when the job at first is the one that cannot be read. A place the server cannot
            // name says that its answers are broken, and nothing is passed over for them.
            if (!nameOf(first) && (size == 1 || !passedOver_.empty())) {
                QString cause;
                const int learnt = learnNames(std::max(size, 64), cause);
                if (learnt == 0)
                    return finish(false);
                if (learnt < 0)
                    return finish(brokenAnswers(cause));
                if (namesHeld == 0) {
                    reading.whole = true; // nothing is listed there any more
                    break;
                }
                if (knownAhead() < size)
                    continue;
            }
            if (size > 1) {
                // One of the jobs may be the cause: the same place again, half as many jobs an answer.
                size /= 2;
                continue;
            }
            // This job alone cannot be read.
            const CupsJob* named = nameOf(first);
            if (!named || named->id <= 0)
                return finish(
                    brokenAnswers(QStringLiteral("it does not say which job it lists at place %1").arg(first)));
            // New jobs moved the list down meanwhile: the place holds a job read already.
            if (seen.count(named->id)) {
                names.clear();
                first += 1;
                continue;
            }
            const QString key = passedKey(*named);
            if (!tooBig && !passedOver_.contains(key) && !undecodable_.contains(key)) {
                // Undecodable for the first time: the jobs beside it are read, it is asked for again next time.
                if (undecodable.isEmpty())
                    firstUndecodable = named->id;
                undecodable.insert(key);
            } else {
                passOver(*named, first, why, passedOver_.contains(key));
            }
            first += 1;
            continue;
        }
        const size_t before = jobs.size();
        const int count = reader.read(answer, jobs, first);
        answeredBytes += body.size();
        answeredJobs += count;
        earned = std::max(earned, size);
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        for (size_t k = before; k < jobs.size();) {
            const CupsJob& j = jobs[k];
            byId = byId && j.id < previousId;
            previousId = j.id;
            if (firstId == 0)
                firstId = j.id;
            newestSeen_ = std::max(newestSeen_, j.id);
            pastFloor = pastFloor || (floor > 0 && j.id <= floor);
            if (!stopAfter && pastFloor && j.finished() < mark) {
                stopAfter = true;
                reach_ = j.listed;
            }
            // A job listed again (new jobs moved the list down meanwhile) is kept once.
            if (!seen.insert(j.id).second)
                jobs.erase(jobs.begin() + std::ptrdiff_t(k));
            else
                ++k;
        }
        if (count == 0) {
            reading.whole = true;
            break;
        }
        if (jobs.size() == before) {
            // A server that ignores first-index sends its first jobs again: that was all of them.
            const std::vector<int> ids = jobIds(answer);
            if (!ids.empty() && ids.front() == firstId) {
                reading.whole = true;
                break;
            }
            // Nothing new twice in a row is a list that does not move on.
            if (++stale > 1) {
                error_ = QStringLiteral("the print server %1 lists the same jobs again and again").arg(server);
                return finish(false);
            }
        } else {
            stale = 0;
        }
        if (byId && stopAfter)
            break;
        first += count;
        // After a page shrank by a job passed over, or a small first page, the pages grow again: as far as the
        // answers so far show the limit allows, and as far as the server answered in time.
        const qint64 perJob = answeredJobs > 0 ? std::max<qint64>(1, answeredBytes / answeredJobs) : 1;
        const int fits = int(std::clamp<qint64>(limits_.answerBytes / (2 * perJob), 1, normal));
        size = std::max(1, std::min({size * 2, fits, timelyJobs_}));
    }
    return finish(true);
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
    Waiting waiting{interrupt_, limits_.readSeconds, limits_.answerSeconds, limits_.connectSeconds};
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
