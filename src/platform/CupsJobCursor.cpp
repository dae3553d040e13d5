#include "platform/CupsJobCursor.h"

#include <QCryptographicHash>
#include <QStringList>
#include <algorithm>

namespace tv {

namespace {

// A text from outside may name any range: a cursor that would follow more ids than a scheduler could ever hold
// open is no cursor.
constexpr qint64 kMostFollowed = 10'000'000;

bool number(const QString& text, int& out) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < 1 || v > INT_MAX)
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

void CupsJobCursor::addAnchor(int id, const QString& digest) {
    std::erase_if(anchors, [&](const Anchor& a) { return a.id >= id; });
    anchors.push_back({id, digest});
    if (anchors.size() > kAnchors)
        anchors.erase(anchors.begin(), anchors.end() - qsizetype(kAnchors));
}

QString CupsJobCursor::text() const {
    QStringList a, f;
    for (const Anchor& x : anchors)
        a << QStringLiteral("%1:%2").arg(x.id).arg(x.digest);
    for (size_t i = 0; i < follow.size();) {
        size_t j = i;
        while (j + 1 < follow.size() && follow[j + 1] == follow[j] + 1)
            ++j;
        f << (j == i ? QString::number(follow[i]) : QStringLiteral("%1-%2").arg(follow[i]).arg(follow[j]));
        i = j + 1;
    }
    return QStringLiteral("next=%1 again=%2 anchors=%3 follow=%4")
        .arg(next)
        .arg(againBelow == INT_MAX ? QStringLiteral("-") : QString::number(againBelow))
        .arg(a.join(QLatin1Char(',')), f.join(QLatin1Char(',')));
}

CupsJobCursor CupsJobCursor::fromText(const QString& text) {
    CupsJobCursor c;
    bool hasNext = false;
    for (const QString& part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            return CupsJobCursor();
        const QString key = part.left(eq), value = part.mid(eq + 1);
        const QStringList items = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (key == QLatin1String("next")) {
            if (!number(value, c.next))
                return CupsJobCursor();
            hasNext = true;
        } else if (key == QLatin1String("again")) {
            if (value != QLatin1String("-") && !number(value, c.againBelow))
                return CupsJobCursor();
        } else if (key == QLatin1String("anchors")) {
            for (const QString& item : items) {
                const qsizetype colon = item.indexOf(QLatin1Char(':'));
                Anchor a;
                if (colon < 0 || !number(item.left(colon), a.id) || item.size() - colon - 1 > 64)
                    return CupsJobCursor();
                a.digest = item.mid(colon + 1);
                c.anchors.push_back(a);
            }
        } else if (key == QLatin1String("follow")) {
            qint64 total = 0;
            for (const QString& item : items) {
                const qsizetype dash = item.indexOf(QLatin1Char('-'));
                int from = 0, to = 0;
                if (!number(dash < 0 ? item : item.left(dash), from) ||
                    !number(dash < 0 ? item : item.mid(dash + 1), to) || to < from ||
                    (total += qint64(to) - from + 1) > kMostFollowed)
                    return CupsJobCursor();
                for (qint64 id = from; id <= to; ++id)
                    c.follow.push_back(int(id));
            }
        }
    }
    // Everything it names lies below next, in rising order; anything else is no cursor of ours.
    auto rising = [](auto first, auto last, auto id) {
        return std::adjacent_find(first, last, [&](const auto& a, const auto& b) { return id(a) >= id(b); }) == last;
    };
    const bool below = std::all_of(c.follow.begin(), c.follow.end(), [&](int id) { return id < c.next; }) &&
                       std::all_of(c.anchors.begin(), c.anchors.end(), [&](const Anchor& a) { return a.id < c.next; });
    if (!hasNext || !below || c.anchors.size() > kAnchors ||
        !rising(c.follow.begin(), c.follow.end(), [](int id) { return id; }) ||
        !rising(c.anchors.begin(), c.anchors.end(), [](const Anchor& a) { return a.id; }))
        return CupsJobCursor();
    return c;
}

QString CupsJobDigest(const CupsJob& job) {
    const QString identity =
        job.uuid.isEmpty() ? job.printerUri + QLatin1Char(' ') + QString::number(job.created) : job.uuid;
    return QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

} // namespace tv
