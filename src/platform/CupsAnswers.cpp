/*
 * Turns the answers of a CUPS scheduler into plain records: jobs, queues, events and subscription
 * ids. Jobs, events and subscriptions are read from an IppMessage, queues from the ipp_t of
 * libcups, so small helpers such as integer and resolution exist once for each form. CupsJobReader
 * appends one record for each job group that has attributes, and keeps its caches from one call to
 * the next. ParseCupsJobsAnswer passes the pages of a listing through one reader, drops unfinished
 * and repeated jobs after each page, and sorts once at the end.
 */
#include "platform/CupsAnswers.h"
#include "platform/CupsTransport.h"

#include <QUrl>
#include <algorithm>
#include <climits>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <cups/cups.h>

namespace tv {

namespace {

// The tag is checked first because only these types hold a string. A value of another type, such
// as an integer or an out-of-band "no-value", gives a null QString, which callers see as empty.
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

// Reads the first value only. The caller chooses what a missing number looks like, since an
// attribute of another type gives otherwise.
int64_t integer(ipp_attribute_t* a, int64_t otherwise) {
    const ipp_tag_t tag = ippGetValueTag(a);
    return tag == IPP_TAG_INTEGER || tag == IPP_TAG_ENUM ? ippGetInteger(a, 0) : otherwise;
}

// Leaves x and y untouched when the attribute is no resolution, so the caller's earlier values
// stand.
void resolution(ipp_attribute_t* a, int& x, int& y) {
    if (ippGetValueTag(a) != IPP_TAG_RESOLUTION)
        return;
    ipp_res_t units = IPP_RES_PER_INCH;
    int yres = 0;
    const int xres = ippGetResolution(a, 0, &yres, &units);
    // Results are in dots per inch. A value of 118 per centimetre becomes 118 * 2.54 = 299.72,
    // rounded to 300; truncating would give 299.
    const double scale = units == IPP_RES_PER_CM ? 2.54 : 1.0;
    x = int(std::lround(xres * scale));
    y = int(std::lround(yres * scale));
}

// The queue or class name of a job-printer-uri.
QString queueOf(const QString& uri) {
    // The path stays percent-encoded until the end, so an encoded slash inside a name is not taken
    // for a separator. "/printers/Front%20Desk" is cut to "Front%20Desk" and only then decoded to
    // "Front Desk".
    QString path = QUrl(uri).path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = uri;
    // The first prefix found ends the search, and "/printers/" is tried first. A path with neither
    // prefix goes on whole to the cut at the last slash.
    for (const char* prefix : {"/printers/", "/classes/"}) {
        const qsizetype at = path.indexOf(QLatin1String(prefix));
        if (at >= 0) {
            path = path.mid(at + qsizetype(std::strlen(prefix)));
            break;
        }
    }
    // Keeps what follows the last slash. Without a slash lastIndexOf gives -1, so mid(0) keeps the
    // whole text and a bare queue name passes through.
    path = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return QUrl::fromPercentEncoding(path.toUtf8());
}

// The most entries the text cache and the printer cache may each hold. Beyond it values are still
// converted, just not remembered.
constexpr size_t kSharedTexts = 4096;

// Together with std::equal_to<>, is_transparent lets find take a string_view, so a look-up that
// hits builds no std::string. This relies on a string and a view of the same characters having
// equal hashes, which the standard guarantees.
struct ViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The texts that repeat from job to job (owners, printers, keywords), converted once and then shared. Bounded:
// an answer is outside input.
class Texts {
public:
    // A hit returns a QString that shares its buffer with the cached one, so a user with a
    // thousand jobs costs one conversion. Empty text returns at once and takes no cache entry.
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

// For values that differ from job to job, such as names and UUIDs: putting them through Texts
// would use up its bounded room without being found again.
QString copyText(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The same contract as the ipp_t form above: anything but an integer value gives otherwise.
int64_t integer(const IppValue& v, int64_t otherwise) {
    return v.isInteger() ? v.integer() : otherwise;
}

// Like the ipp_t form, writes x and y only if the value really is a resolution, and converts dots
// per centimetre to dots per inch.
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

// Compares a name only with the known names of the same length. "sides" is checked against "sides"
// and "media" and nothing else; a name that matches none gives Other, which the reader skips.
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
        // Rows are indexed by length, 0 to 26, with four slots each. A longer name added to the
        // list needs more rows, and a fifth name of one length needs more slots, because the fill
        // loop stores nothing once a row is full.
        std::array<std::array<const Named*, 4>, 27> table{};
        for (const Named& n : names)
            for (const Named*& slot : table[n.name.size()])
                if (!slot) {
                    // The table keeps pointers into names, which is static and so outlives every
                    // look-up.
                    slot = &n;
                    break;
                }
        return table;
    }();
    // Must come before the indexing below: names come from the answer and may be of any length,
    // while the table ends at 26.
    if (n.size() >= byLength.size())
        return Other;
    for (const Named* candidate : byLength[n.size()])
        if (candidate && candidate->name == n)
            return candidate->attr;
    return Other;
}

} // namespace

// What the reader keeps between calls: the two caches, and two messages reused for nested
// collections.
struct CupsJobReader::Shared {
    void readMediaCol(const IppValue& v, CupsJob& job);
    Texts texts_;
    // The queue is stored beside its URI so that queueOf parses each cached URI once, not once per
    // job.
    struct Printer {
        QString uri, queue;
    };
    std::unordered_map<std::string, Printer, ViewHash, std::equal_to<>> printers_; // by job-printer-uri
    // Two messages are needed because media-size is a collection inside media-col: size_ is filled
    // while the loop still walks collection_, and reading both into one would overwrite the
    // attributes being walked.
    IppMessage collection_, size_;
};

CupsJobReader::CupsJobReader() : shared_(std::make_unique<Shared>()) {}
// Defined here, where Shared is a complete type, as unique_ptr needs that to delete it.
CupsJobReader::~CupsJobReader() = default;

// Fills in the paper size, and the media name and source where the job has none yet. A collection
// that cannot be read leaves the job as it was.
void CupsJobReader::Shared::readMediaCol(const IppValue& v, CupsJob& job) {
    if (!collection_.readCollection(v))
        return;
    const IppGroup& members = collection_.groups().front();
    for (uint32_t i = members.firstAttribute; i < members.firstAttribute + members.attributeCount; ++i) {
        const IppAttribute& a = collection_.attribute(i);
        const IppValue& first = collection_.firstValue(a);
        if (a.name == "media-size" && first.tag == ipptag::BeginCollection) {
            // An unreadable size skips only the size; the other members of media-col are still
            // used.
            if (!size_.readCollection(first))
                continue;
            const IppGroup& dims = size_.groups().front();
            // The first integer given for each dimension wins. Flags are used instead of testing
            // the stored value, so a dimension of 0 also counts as given.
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
            // Only a fallback: a media attribute read earlier is kept, and one that comes later in
            // the group assigns over this. The source below follows the same rule.
            job.media = texts_(first.text());
        } else if (a.name == "media-source" && job.mediaSource.isEmpty()) {
            job.mediaSource = texts_(first.text());
        }
    }
}

// Appends to jobs without clearing it and returns how many were added, so a caller can read
// several pages into one list. Groups of other kinds and job groups without attributes add
// nothing.
int CupsJobReader::read(const IppMessage& answer, std::vector<CupsJob>& jobs) {
    Texts& texts_ = shared_->texts_;
    auto& printers_ = shared_->printers_;
    int count = 0;
    for (const IppGroup& group : answer.groups()) {
        if (group.tag != ipptag::JobGroup || group.attributeCount == 0)
            continue;
        ++count;
        // Starts from the defaults of CupsJob, which remain for every attribute the group lacks.
        // The reference stays valid through the loop because nothing more is appended until the
        // next group.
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
                job.uuid = copyText(v.text());
                break;
            case Name:
                job.name = copyText(v.text());
                break;
            case User:
                // Only a name withheld altogether is unknown: a name sent empty is the name the job carries.
                job.user = texts_(v.text()).trimmed();
                job.userKnown = v.isText();
                break;
            case Uri: {
                const std::string_view uri = v.text();
                // Looked up by the raw URI, before any conversion. On a miss the job gets its own
                // converted values first, so a full cache changes the cost but not the result.
                const auto p = printers_.find(uri);
                if (p != printers_.end()) {
                    job.printerUri = p->second.uri;
                    job.queue = p->second.queue;
                } else {
                    job.printerUri = copyText(uri);
                    job.queue = queueOf(job.printerUri);
                    if (printers_.size() < kSharedTexts)
                        printers_.emplace(std::string(uri), Shared::Printer{job.printerUri, job.queue});
                }
                break;
            }
            case Created:
                job.created = integer(v, 0);
                break;
            case Processing:
                job.processing = integer(v, 0);
                break;
            // A job that has not ended carries no integer here, so its time reads as 0. The other
            // two times behave alike.
            case Completed:
                job.completed = integer(v, 0);
                break;
            case Impressions:
                // A value that is no integer becomes -1, which keeps "not told" apart from a true
                // count of 0. Sheets are treated the same way.
                job.impressions = int(integer(v, -1));
                break;
            case Sheets:
                job.sheets = int(integer(v, -1));
                break;
            case KOctets:
                job.kOctets = int(std::max<int64_t>(0, integer(v, 0)));
                break;
            case Copies:
                // Never below 1, so a reported 0 counts as one copy; number-up has the same floor.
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
                // The tag is tested because readMediaCol expects the start of a collection.
                if (v.tag == ipptag::BeginCollection)
                    shared_->readMediaCol(v, job);
                break;
            case Resolution:
                resolution(v, job.xDpi, job.yDpi);
                break;
            }
        }
    }
    return count;
}

// Puts unfinished jobs before finished ones, then orders by id, then by report sequence. Ids 9, 8,
// 5 of finished jobs are strictly descending and are just reversed. With 9, 9, 5 and equal
// sequences two jobs compare equal, and reversing would swap them, so the stable sort is used.
void SortCupsJobs(std::vector<CupsJob>& jobs) {
    // The printings of one job that end in one second stay in the order reported (one known by no report, as its
    // record stands, last), and otherwise in the order given.
    const auto before = [](const CupsJob& a, const CupsJob& b) {
        if (a.finished() != b.finished())
            return a.finished() < b.finished();
        if (a.id != b.id)
            return a.id < b.id;
        // A job without a report sequence ranks as INT_MAX: finished records of one id with
        // sequences 7, 0 and 5 come out as 5, 7, 0.
        const auto order = [](const CupsJob& j) { return j.reportSequence > 0 ? j.reportSequence : INT_MAX; };
        return order(a) < order(b);
    };
    // A scheduler lists the newest first: turning that round is all most readings need, where no two compare equal.
    if (std::adjacent_find(jobs.begin(), jobs.end(),
                           [&](const CupsJob& a, const CupsJob& b) { return !before(b, a); }) == jobs.end())
        std::reverse(jobs.begin(), jobs.end());
    else
        std::stable_sort(jobs.begin(), jobs.end(), before);
}

// Replaces the contents of out. libcups gives the attributes as one flat list in which a nameless
// entry separates groups, so a queue is gathered in q and stored when its group ends.
void ReadCupsQueues(ipp_t* answer, std::vector<CupsQueue>& out) {
    out.clear();
    CupsQueue q;
    int type = 0;
    bool inPrinter = false;
    // Closes the current group, then resets everything so that no value leaks into the next queue.
    // The decision waits until here because printer-type may arrive before or after the name.
    auto finish = [&] {
        // Remote printers and groups without a name are dropped. The type is a set of bits, so
        // each property is tested with a mask.
        if (inPrinter && !q.name.isEmpty() && !(type & CUPS_PRINTER_REMOTE)) {
            q.isClass = (type & CUPS_PRINTER_CLASS) != 0;
            out.push_back(q);
        }
        q = CupsQueue();
        type = 0;
        inPrinter = false;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer)) {
        const char* n = ippGetName(a);
        if (!n) {
            finish();
            continue;
        }
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER)
            continue;
        // Set by any attribute of a printer group, so separators that follow other groups store
        // nothing.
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
    // No separator has to follow the last group, so it is closed here. If one did, inPrinter is
    // already false and nothing is added twice.
    finish();
}

// Holds the same names as attrOf. Keep the two in step: a name added only here would be classed as
// Other and skipped by the reader.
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

// A subset of the list above: identity, state, printer and times. A job read from an answer with
// only these keeps the CupsJob defaults elsewhere.
const std::vector<const char*>& CupsNamingAttributes() {
    static const std::vector<const char*> names = {"job-id",           "job-uuid",         "job-state",
                                                   "job-printer-uri",  "time-at-creation", "time-at-processing",
                                                   "time-at-completed"};
    return names;
}

namespace {

constexpr uint8_t kSubscriptionGroup = 0x06, kEventGroup = 0x07;

// A missing attribute, one without values and one of another type all give 0, so callers that need
// a real id or number test for more than 0.
int64_t integerOf(const IppMessage& m, const IppGroup& g, std::string_view name) {
    const IppAttribute* a = m.find(g, name);
    return a && a->valueCount > 0 ? integer(m.firstValue(*a), 0) : 0;
}

// Each subscription of a Get-Subscriptions answer that has an id and notify-user-data: f(id, user data), until f
// returns true; whether one did.
template <class F> bool anyTaggedSubscription(const IppMessage& answer, F f) {
    for (const IppGroup& g : answer.groups()) {
        if (g.tag != kSubscriptionGroup)
            continue;
        const IppAttribute* data = answer.find(g, "notify-user-data");
        // Read as 64 bits and checked to lie between 1 and INT_MAX before it is narrowed, so a
        // missing id, which reads as 0, never reaches f.
        const int64_t id = integerOf(answer, g, "notify-subscription-id");
        if (data && data->valueCount > 0 && id > 0 && id <= INT_MAX && f(int(id), answer.firstValue(*data).text()))
            return true;
    }
    return false;
}

} // namespace

// Appends the events of one subscription without clearing out, so successive answers can be
// gathered in one list. Sequence numbers there rise strictly.
void ReadCupsEvents(const IppMessage& answer, int subscription, std::vector<CupsEvent>& out) {
    for (const IppGroup& g : answer.groups()) {
        if (g.tag != kEventGroup || integerOf(answer, g, "notify-subscription-id") != subscription)
            continue;
        CupsEvent e;
        e.sequence = int(integerOf(answer, g, "notify-sequence-number"));
        // Drops events already held: if out ends with 12 and the answer brings 11, 12 and 13, only
        // 13 is added. The comparison is with the last event whatever its subscription, so out
        // should hold the events of one subscription only.
        if (e.sequence <= 0 || (!out.empty() && e.sequence <= out.back().sequence))
            continue;
        e.job = int(std::max<int64_t>(0, integerOf(answer, g, "notify-job-id")));
        const IppAttribute* kind = answer.find(g, "notify-subscribed-event");
        // Any event whose keyword begins with "server-" counts, not one particular keyword. substr
        // shortens itself for a keyword of fewer than 7 characters, which then simply does not
        // match.
        e.started = kind && kind->valueCount > 0 && answer.firstValue(*kind).text().substr(0, 7) == "server-";
        e.state = int(integerOf(answer, g, "job-state"));
        e.at = integerOf(answer, g, "printer-up-time");
        // Without the attribute the default of CupsEvent stays. A value that is no integer, or is
        // below -1, becomes -1.
        if (const IppAttribute* imp = answer.find(g, "job-impressions-completed"); imp && imp->valueCount > 0)
            e.impressions = int(std::clamp<int64_t>(integer(answer.firstValue(*imp), -1), -1, INT_MAX));
        if (const IppAttribute* data = answer.find(g, "notify-user-data"); data && data->valueCount > 0)
            e.userData = std::string(answer.firstValue(*data).text());
        out.push_back(e);
    }
}

// Returns the first usable id in the answer, or 0 if there is none; a real id is at least 1, so 0
// cannot be mistaken for one.
int CupsSubscriptionOf(const IppMessage& answer) {
    for (const IppGroup& g : answer.groups())
        if (g.tag == kSubscriptionGroup)
            if (const int64_t id = integerOf(answer, g, "notify-subscription-id"); id > 0 && id <= INT_MAX)
                return int(id);
    return 0;
}

int CupsSubscriptionTagged(const IppMessage& answer, std::string_view tag) {
    int found = 0;
    anyTaggedSubscription(answer, [&](int id, std::string_view data) {
        // Written on every call, so a mismatch leaves 0. Returning true at the first match ends
        // the walk and keeps that id.
        found = data == tag ? id : 0;
        return found != 0;
    });
    return found;
}

// Both must agree within the same group: the right id with other user data gives false, and so
// does the right tag under another id.
bool CupsSubscriptionIsTagged(const IppMessage& answer, int id, std::string_view tag) {
    return anyTaggedSubscription(answer, [&](int other, std::string_view data) { return other == id && data == tag; });
}

std::vector<std::pair<int, std::string>> CupsSubscriptionsOfFamily(const IppMessage& answer, std::string_view family,
                                                                   std::string_view tag) {
    std::vector<std::pair<int, std::string>> out;
    // Every text begins with an empty prefix, so without this test an empty family would list all
    // tagged subscriptions except the caller's own.
    if (!family.empty())
        anyTaggedSubscription(answer, [&](int id, std::string_view data) {
            // With family "tv-" and tag "tv-2", the data "tv-1", "tv-2" and "x" yield only "tv-1":
            // the caller's own tag is left out.
            if (data.substr(0, family.size()) == family && data != tag)
                out.emplace_back(id, std::string(data));
            // Never stops the walk, since all members of the family are wanted.
            return false;
        });
    return out;
}

// Looks only at the first operation group. A missing or negative time gives 0, so 0 means the time
// is not known.
int64_t CupsAnswerUpTime(const IppMessage& answer) {
    for (const IppGroup& g : answer.groups())
        if (g.tag == ipptag::OperationGroup)
            return std::max<int64_t>(0, integerOf(answer, g, "printer-up-time"));
    return 0;
}

// Gives all pages or nothing: on failure jobs is emptied, and error, which may be null, receives
// the reason. On success error is not written.
bool ParseCupsJobsAnswer(const std::vector<QByteArray>& pages, std::vector<CupsJob>& jobs, QString* error) {
    jobs.clear();
    IppMessage answer;
    // One message and one reader serve all pages, so texts and printers cached from the first page
    // are reused for the rest.
    CupsJobReader reader;
    std::unordered_set<int> seen;
    // Each page is read once, as the service reads an answer; a page that cannot be read leaves no job at all.
    for (const QByteArray& bytes : pages) {
        // Decides the outcome for this page: any text left in it after the checks below means
        // failure, which is why it is cleared on success.
        QString why;
        if (!answer.read(std::string_view(bytes.constData(), size_t(bytes.size()))))
            why = answer.error();
        else if (CupsAnswerSucceeded(answer, QString(), why))
            why.clear();
        if (!why.isEmpty()) {
            if (error)
                *error = why;
            jobs.clear();
            return false;
        }
        // An estimate made from the first page: 500 job groups in the first of 3 pages reserve
        // room for 1500. It is made again while no page has yet left a job.
        if (jobs.empty()) {
            // Pages of one answer hold about as many jobs each.
            size_t first = 0;
            for (const IppGroup& g : answer.groups())
                first += g.tag == ipptag::JobGroup ? 1 : 0;
            jobs.reserve(first * pages.size());
            seen.reserve(first * pages.size());
        }
        // Marks where this page begins. Only the new jobs may be filtered, as the ids of earlier
        // ones are already in seen and they would be removed as repeats.
        const size_t from = jobs.size();
        reader.read(answer, jobs);
        // Finished jobs only, and the first of the jobs an id names (a page may repeat one an earlier page gave).
        const auto kept = std::remove_if(jobs.begin() + std::ptrdiff_t(from), jobs.end(), [&](const CupsJob& j) {
            // The state is tested first, so an unfinished job does not enter its id in seen and a
            // finished entry with that id on a later page is still kept. Canceled is the lowest of
            // the final states, below aborted and completed.
            return j.state < IPP_JSTATE_CANCELED || !seen.insert(j.id).second;
        });
        jobs.erase(kept, jobs.end());
    }
    // Sorted only after the last page, so the order holds across pages; sorting earlier would gain
    // nothing, as each page appends at the end.
    SortCupsJobs(jobs);
    return true;
}

} // namespace tv
