#include "platform/CupsJobCursor.h"

#include <QCryptographicHash>
#include <QStringList>
#include <algorithm>
#include <bit>
#include <climits>

namespace tv {

namespace {

// A cursor of the most followed ids, none next to another, is some 8 MB written out; a longer text is read no
// further.
constexpr qsizetype kLongestText = 16 << 20;

bool number(QStringView text, int64_t lowest, int64_t highest, int64_t& out) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < lowest || v > highest)
        return false;
    out = v;
    return true;
}

bool id(QStringView text, int& out) {
    int64_t v = 0;
    if (!number(text, 1, INT_MAX, v))
        return false;
    out = int(v);
    return true;
}

// Adds id to rising ids unless it is there.
void addRising(std::vector<int>& ids, int id) {
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at == ids.end() || *at != id)
        ids.insert(at, id);
}

// Removes id from rising ids if it is there.
void dropRising(std::vector<int>& ids, int id) {
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at != ids.end() && *at == id)
        ids.erase(at);
}

} // namespace

bool CupsJobCursor::isFollowed(int id) const {
    return std::binary_search(follow.begin(), follow.end(), id);
}

void CupsJobCursor::addFollowed(int id) {
    addRising(follow, id);
}

void CupsJobCursor::dropFollowed(int id) {
    dropRising(follow, id);
    dropRising(held, id);
}

void CupsJobCursor::dropFollowed(const std::vector<int>& ids) {
    auto listed = [&](int id) { return std::binary_search(ids.begin(), ids.end(), id); };
    std::erase_if(follow, listed);
    std::erase_if(held, listed);
}

bool CupsJobCursor::isTaken(int id) const {
    return std::binary_search(taken.begin(), taken.end(), id);
}

void CupsJobCursor::addTaken(int id) {
    addRising(taken, id);
}

bool CupsJobCursor::isHeld(int id) const {
    return std::binary_search(held.begin(), held.end(), id);
}

void CupsJobCursor::setHeld(int id, bool on) {
    if (on)
        addRising(held, id);
    else
        dropRising(held, id);
}

void CupsJobCursor::addAnchor(int id, const QString& digest, bool unreadable, bool adjacent) {
    if (!anchors.empty() && anchors.back().id >= id)
        std::erase_if(anchors, [&](const Anchor& a) { return a.id >= id; });
    anchors.push_back({id, digest, unreadable, adjacent});
    if (anchors.size() <= kOldest + kNewest)
        return;
    // Between the oldest and the newest few, the lowest and the highest of those whose distance from the newest
    // lies between the same two powers of two: they reach back to the first jobs listed, however long the history.
    const size_t older = anchors.size() - kNewest;
    auto span = [&](size_t i) { return std::bit_width(unsigned(id) - unsigned(anchors[i].id)); };
    // In place (it runs for every job listed): a kept anchor moves down over dropped ones, and the ids the rule
    // looks at on either side still stand where they were.
    size_t kept = 0;
    bool dropped = false;
    for (size_t i = 0; i < anchors.size(); ++i) {
        if (i > kOldest && i < older && span(i - 1) == span(i) && i + 1 != older && span(i + 1) == span(i)) {
            dropped = true;
            continue;
        }
        if (kept != i)
            anchors[kept] = std::move(anchors[i]);
        if (dropped) // a job it dropped lies below
            anchors[kept].adjacent = false;
        dropped = false;
        ++kept;
    }
    anchors.resize(kept);
}

void CupsJobCursor::dropAnchors(const std::vector<int>& ids) {
    std::vector<Anchor> kept;
    bool close = true;
    for (Anchor& a : anchors) {
        if (std::binary_search(ids.begin(), ids.end(), a.id)) {
            close = close && a.adjacent;
            continue;
        }
        a.adjacent = a.adjacent && close;
        close = true;
        kept.push_back(std::move(a));
    }
    anchors = std::move(kept);
}

QString CupsJobCursor::fault() const {
    const int64_t past = int64_t(INT_MAX) + 1;
    if (next < 1 || next > past || passed < next || passed > past ||
        (newFrom != kNotYet && (newFrom < 1 || newFrom > past)) || (markFloor != kNoFloor && markFloor < 0) ||
        followAt < 0 || low < 1 || oldFrom < 1 || oldFrom > past)
        return QStringLiteral("it cannot be read");
    if (follow.size() > kMostFollowed || taken.size() > kMostFollowed)
        return QStringLiteral("it follows more than %1 print jobs").arg(kMostFollowed);
    if (anchors.size() > kAnchors)
        return QStringLiteral("it cannot be read");
    // Every job it names has an id, each once and in rising order; an anchor was listed, so it lies below next.
    auto rising = [](auto first, auto last, auto id) {
        return std::adjacent_find(first, last, [&](const auto& a, const auto& b) { return id(a) >= id(b); }) == last;
    };
    if (!rising(follow.begin(), follow.end(), [](int id) { return id; }) || (!follow.empty() && follow.front() < 1) ||
        !rising(held.begin(), held.end(), [](int id) { return id; }) ||
        !std::includes(follow.begin(), follow.end(), held.begin(), held.end()) ||
        !rising(taken.begin(), taken.end(), [](int id) { return id; }) ||
        (!taken.empty() && (taken.front() < next || taken.back() >= passed)) ||
        !rising(anchors.begin(), anchors.end(), [](const Anchor& a) { return a.id; }) ||
        (!anchors.empty() && (anchors.front().id < 1 || anchors.back().id >= next)) ||
        std::any_of(anchors.begin(), anchors.end(), [](const Anchor& a) { return a.digest.size() > 64; }))
        return QStringLiteral("it cannot be read");
    // Every job a listing passes is kept as an anchor until newer ones take its place: a listing that stands past
    // the first job with none has nothing to show that the print server's ids reach that far.
    if (next > 1 && anchors.empty())
        return QStringLiteral("it stands at job %1 with no job read before to check it against").arg(next);
    return {};
}

namespace {

// Rising ids as ranges: "a-b,c".
QString rangesText(const std::vector<int>& ids) {
    QStringList f;
    for (size_t i = 0; i < ids.size();) {
        size_t j = i;
        while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1)
            ++j;
        f << (j == i ? QString::number(ids[i]) : QStringLiteral("%1-%2").arg(ids[i]).arg(ids[j]));
        i = j + 1;
    }
    return f.join(QLatin1Char(','));
}

// The ids of such a text, added to out; false when it is none, or holds more than most ids in all.
bool readRanges(QStringView value, std::vector<int>& out, size_t most, bool& tooMany) {
    for (const QStringView item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype dash = item.indexOf(QLatin1Char('-'));
        int from = 0, to = 0;
        if (!id(dash < 0 ? item : item.left(dash), from) || !id(dash < 0 ? item : item.mid(dash + 1), to) || to < from)
            return false;
        if (out.size() + size_t(int64_t(to) - from + 1) > most) {
            tooMany = true;
            return false;
        }
        for (int64_t i = from; i <= to; ++i)
            out.push_back(int(i));
    }
    return true;
}

} // namespace

QString CupsJobCursor::text() const {
    QStringList a;
    for (const Anchor& x : anchors)
        a << QStringLiteral("%1:%2%3%4")
                 .arg(x.id)
                 .arg(x.digest, x.adjacent ? QStringLiteral("+") : QString(),
                      x.unreadable ? QStringLiteral("!") : QString());
    auto orDash = [](int64_t v, int64_t none) { return v == none ? QStringLiteral("-") : QString::number(v); };
    QString t = QStringLiteral("next=%1 passed=%2 again=%3 low=%4 old=%5 floor=%6 anchors=%7 follow=%8 held=%9 at=%10")
                    .arg(QString::number(next), QString::number(passed), orDash(newFrom, kNotYet), orDash(low, kNotYet),
                         QString::number(oldFrom), orDash(markFloor, kNoFloor), a.join(QLatin1Char(',')),
                         rangesText(follow), rangesText(held))
                    .arg(followAt);
    if (!taken.empty())
        t += QStringLiteral(" taken=") + rangesText(taken);
    return t;
}

bool CupsJobCursor::parse(const QString& text, CupsJobCursor& out, QString* why) {
    out = CupsJobCursor();
    auto fail = [&](const QString& reason) {
        out = CupsJobCursor();
        if (why)
            *why = reason;
        return false;
    };
    if (text.trimmed().isEmpty())
        return true;
    if (text.size() > kLongestText)
        return fail(QStringLiteral("it is %1 characters long").arg(text.size()));
    CupsJobCursor c;
    bool hasNext = false, hasPassed = false, hasLow = false;
    for (const QStringView part : QStringView(text).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            return fail(QStringLiteral("it cannot be read"));
        const QStringView key = part.left(eq), value = part.mid(eq + 1);
        const bool dash = value == QLatin1String("-");
        if (key == QLatin1String("next")) {
            if (!number(value, 1, int64_t(INT_MAX) + 1, c.next))
                return fail(QStringLiteral("it cannot be read"));
            hasNext = true;
        } else if (key == QLatin1String("passed")) {
            if (!number(value, 1, int64_t(INT_MAX) + 1, c.passed))
                return fail(QStringLiteral("it cannot be read"));
            hasPassed = true;
        } else if (key == QLatin1String("low")) {
            if (!dash && !number(value, 1, int64_t(INT_MAX) + 1, c.low))
                return fail(QStringLiteral("it cannot be read"));
            hasLow = true;
        } else if (key == QLatin1String("old")) {
            if (!number(value, 1, int64_t(INT_MAX) + 1, c.oldFrom))
                return fail(QStringLiteral("it cannot be read"));
        } else if (key == QLatin1String("again")) {
            if (!dash && !number(value, 1, int64_t(INT_MAX) + 1, c.newFrom))
                return fail(QStringLiteral("it cannot be read"));
        } else if (key == QLatin1String("floor")) {
            if (!dash && !number(value, 0, INT64_MAX - 1, c.markFloor))
                return fail(QStringLiteral("it cannot be read"));
        } else if (key == QLatin1String("at")) {
            int64_t at = 0;
            if (!number(value, 0, INT_MAX, at))
                return fail(QStringLiteral("it cannot be read"));
            c.followAt = int(at);
        } else if (key == QLatin1String("anchors")) {
            for (const QStringView item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const qsizetype colon = item.indexOf(QLatin1Char(':'));
                Anchor a;
                QStringView digest = colon < 0 ? QStringView() : item.mid(colon + 1);
                a.unreadable = digest.endsWith(QLatin1Char('!'));
                if (a.unreadable)
                    digest.chop(1);
                a.adjacent = digest.endsWith(QLatin1Char('+'));
                if (a.adjacent)
                    digest.chop(1);
                if (colon < 0 || !id(item.left(colon), a.id) || digest.size() > 64 || c.anchors.size() == kAnchors)
                    return fail(QStringLiteral("it cannot be read"));
                a.digest = digest.toString();
                c.anchors.push_back(a);
            }
        } else if (key == QLatin1String("follow") || key == QLatin1String("held") || key == QLatin1String("taken")) {
            bool tooMany = false;
            std::vector<int>& ids = key == QLatin1String("follow") ? c.follow
                                    : key == QLatin1String("held") ? c.held
                                                                   : c.taken;
            if (!readRanges(value, ids, kMostFollowed, tooMany))
                return fail(tooMany ? QStringLiteral("it follows more than %1 print jobs").arg(kMostFollowed)
                                    : QStringLiteral("it cannot be read"));
        }
    }
    if (!hasNext)
        return fail(QStringLiteral("it cannot be read"));
    if (!hasPassed) // written before they were kept
        c.passed = c.next;
    if (!hasLow)
        c.low = 1;
    const QString fault = c.fault();
    if (!fault.isEmpty())
        return fail(fault);
    out = c;
    return true;
}

QString CupsJobIdentity(const CupsJob& job) {
    return job.uuid.isEmpty() ? job.printerUri + QLatin1Char(' ') + QString::number(job.created) : job.uuid;
}

QString CupsJobDigest(const CupsJob& job) {
    return QString::fromLatin1(
        QCryptographicHash::hash(CupsJobIdentity(job).toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

} // namespace tv
