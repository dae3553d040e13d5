#include "platform/CupsJobCursor.h"

#include <QCryptographicHash>
#include <QStringList>
#include <algorithm>
#include <climits>

namespace tv {

namespace {

// A cursor of the most followed ids, written out, is some 700 KB; a longer text is read no further.
constexpr qsizetype kLongestText = 1 << 20;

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

} // namespace

bool CupsJobCursor::isFollowed(int id) const {
    return std::binary_search(follow.begin(), follow.end(), id);
}

void CupsJobCursor::addFollowed(int id) {
    const auto at = std::lower_bound(follow.begin(), follow.end(), id);
    if (at == follow.end() || *at != id)
        follow.insert(at, id);
}

void CupsJobCursor::dropFollowed(int id) {
    const auto at = std::lower_bound(follow.begin(), follow.end(), id);
    if (at != follow.end() && *at == id)
        follow.erase(at);
}

void CupsJobCursor::addAnchor(int id, const QString& digest, bool unreadable) {
    std::erase_if(anchors, [&](const Anchor& a) { return a.id >= id; });
    anchors.push_back({id, digest, unreadable});
    if (anchors.size() > kAnchors)
        anchors.erase(anchors.begin(), anchors.end() - qsizetype(kAnchors));
}

QString CupsJobCursor::text() const {
    QStringList a, f;
    for (const Anchor& x : anchors)
        a << QStringLiteral("%1:%2%3").arg(x.id).arg(x.digest, x.unreadable ? QStringLiteral("!") : QString());
    for (size_t i = 0; i < follow.size();) {
        size_t j = i;
        while (j + 1 < follow.size() && follow[j + 1] == follow[j] + 1)
            ++j;
        f << (j == i ? QString::number(follow[i]) : QStringLiteral("%1-%2").arg(follow[i]).arg(follow[j]));
        i = j + 1;
    }
    auto orDash = [](int64_t v, int64_t none) { return v == none ? QStringLiteral("-") : QString::number(v); };
    return QStringLiteral("next=%1 again=%2 floor=%3 anchors=%4 follow=%5 at=%6")
        .arg(QString::number(next), orDash(newFrom, kNotYet), orDash(markFloor, kNoFloor), a.join(QLatin1Char(',')),
             f.join(QLatin1Char(',')))
        .arg(followAt);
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
    bool hasNext = false;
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
                if (colon < 0 || !id(item.left(colon), a.id) || digest.size() > 64 || c.anchors.size() == kAnchors)
                    return fail(QStringLiteral("it cannot be read"));
                a.digest = digest.toString();
                c.anchors.push_back(a);
            }
        } else if (key == QLatin1String("follow")) {
            for (const QStringView item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const qsizetype dash = item.indexOf(QLatin1Char('-'));
                int from = 0, to = 0;
                if (!id(dash < 0 ? item : item.left(dash), from) || !id(dash < 0 ? item : item.mid(dash + 1), to) ||
                    to < from)
                    return fail(QStringLiteral("it cannot be read"));
                if (c.follow.size() + size_t(int64_t(to) - from + 1) > kMostFollowed)
                    return fail(QStringLiteral("it follows more than %1 print jobs").arg(kMostFollowed));
                for (int64_t i = from; i <= to; ++i)
                    c.follow.push_back(int(i));
            }
        }
    }
    // Everything it names lies below next, in rising order; anything else is no cursor of ours.
    auto rising = [](auto first, auto last, auto id) {
        return std::adjacent_find(first, last, [&](const auto& a, const auto& b) { return id(a) >= id(b); }) == last;
    };
    const bool below = std::all_of(c.follow.begin(), c.follow.end(), [&](int id) { return id < c.next; }) &&
                       std::all_of(c.anchors.begin(), c.anchors.end(), [&](const Anchor& a) { return a.id < c.next; });
    if (!hasNext || !below || !rising(c.follow.begin(), c.follow.end(), [](int id) { return id; }) ||
        !rising(c.anchors.begin(), c.anchors.end(), [](const Anchor& a) { return a.id; }))
        return fail(QStringLiteral("it cannot be read"));
    // Every job a listing passes is kept as an anchor until newer ones take its place: a listing that stands past
    // the first job with none has nothing to show that the print server's ids reach that far.
    if (c.next > 1 && c.anchors.empty())
        return fail(QStringLiteral("it stands at job %1 with no job read before to check it against").arg(c.next));
    out = c;
    return true;
}

CupsJobCursor CupsJobCursor::fromText(const QString& text) {
    CupsJobCursor c;
    parse(text, c);
    return c;
}

QString CupsJobIdentity(const CupsJob& job) {
    return job.uuid.isEmpty() ? job.printerUri + QLatin1Char(' ') + QString::number(job.created) : job.uuid;
}

QString CupsJobDigest(const CupsJob& job) {
    return QString::fromLatin1(
        QCryptographicHash::hash(CupsJobIdentity(job).toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

} // namespace tv
