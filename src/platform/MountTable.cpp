/*
 * Turns the kernel's mount list and the fstab into MountEntry lists and answers questions about
 * paths from them. LinuxMountTable reads its files again on each call, so an answer follows the
 * state of the moment. The path questions accept whichever MountTable they are given, resolve
 * links first and then compare whole folder names. FolderCreationRefusal puts these pieces
 * together for a folder about to be made, with the installed platform's table.
 */
#include "platform/MountTable.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

namespace tv {

namespace {

// "\040" and the other three-digit octal escapes of the kernel's tables.
QString decodeOctal(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            // Checked by hand because toInt would also take a sign or a blank, as in "+12".
            for (char c : digits)
                ok = ok && c >= '0' && c <= '7';
            if (ok) {
                // "\040" gives 32, a blank; three characters are skipped here and the fourth by
                // the loop.
                out.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    // Converted only once all bytes are gathered, since a multi-byte character may be spread over
    // several escapes.
    return QFile::decodeName(out);
}

QString withoutTrailingSlash(QString p) {
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QByteArray readAll(const QString& file) {
    QFile f(file);
    // A file that cannot be opened counts as an empty one, so the parsers return no entries.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Whether path is the folder at or below mountPoint (both resolved, no trailing "/").
bool isAtOrBelow(const QString& path, const QString& mountPoint) {
    // Appending a slash to "/" would give "//", which no resolved path starts with.
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The added slash keeps "/mnt/database" from counting as below "/mnt/data".
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

} // namespace

std::vector<MountEntry> ParseMountInfo(const QByteArray& text) {
    // id parent major:minor root mount-point options [optional fields...] - fstype source super-options
    std::vector<MountEntry> out;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // The number of optional fields varies, so type and source are counted from the dash. In
        // "36 35 98:0 / /mnt/a rw shared:1 - ext4 /dev/sda1 rw" it is field 7, the type field 8
        // and the source field 9.
        const qsizetype dash = f.indexOf("-");
        if (f.size() < 6 || dash < 6 || dash + 2 >= f.size())
            continue;
        out.push_back({decodeOctal(f[dash + 2]), withoutTrailingSlash(decodeOctal(f[4])), decodeOctal(f[dash + 1])});
    }
    return out;
}

std::vector<MountEntry> ParseFstab(const QByteArray& text) {
    std::vector<MountEntry> out;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.simplified();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 3)
            continue;
        // Decoded only after the split, or a blank inside a name would break the line into wrong
        // fields.
        const QString point = decodeOctal(f[1]);
        // Swap areas and the like have no folder.
        if (!point.startsWith(QLatin1Char('/')))
            continue;
        out.push_back({decodeOctal(f[0]), withoutTrailingSlash(point), decodeOctal(f[2])});
    }
    return out;
}

bool IsNetworkFileSystem(const QString& fsType) {
    static const QStringList kinds = {
        QStringLiteral("cifs"),        QStringLiteral("smb3"),           QStringLiteral("smbfs"),
        QStringLiteral("nfs"),         QStringLiteral("nfs4"),           QStringLiteral("ncpfs"),
        QStringLiteral("afs"),         QStringLiteral("ceph"),           QStringLiteral("9p"),
        QStringLiteral("glusterfs"),   QStringLiteral("fuse.glusterfs"), QStringLiteral("fuse.sshfs"),
        QStringLiteral("sshfs"),       QStringLiteral("davfs"),          QStringLiteral("fuse.davfs2"),
        QStringLiteral("fuse.rclone"), QStringLiteral("lustre"),         QStringLiteral("gfs2"),
        QStringLiteral("ocfs2"),       QStringLiteral("fuse.s3fs"),      QStringLiteral("fuse.cephfs")};
    // The whole type must match: a FUSE kind counts only when listed with its "fuse." prefix.
    return kinds.contains(fsType.toLower());
}

bool SplitNetworkPath(const QString& path, NetworkPath& out) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!p.startsWith(QLatin1String("//")) || p.startsWith(QLatin1String("///")))
        return false;
    const QStringList parts = p.mid(2).split(QLatin1Char('/'));
    // "//server" has one part and "//server/" an empty second one; both lack a share, and out
    // stays untouched.
    if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return false;
    out.share = QStringLiteral("//") + parts[0] + QLatin1Char('/') + parts[1];
    QStringList rest = parts.mid(2);
    // "//server/share/a/b//" leaves "a/b" as the rest.
    while (!rest.isEmpty() && rest.last().isEmpty())
        rest.removeLast();
    out.rest = rest.join(QLatin1Char('/'));
    return true;
}

QString ResolvedPath(const QString& path) {
    QString p = QDir::cleanPath(path);
    QStringList missing;
    // The deepest part that exists is resolved; what lies below it is kept as written.
    while (!QFileInfo::exists(p) && p != QLatin1String("/") && !p.isEmpty()) {
        // Prepended because the walk goes upwards: with "/mnt/link" leading to "/data",
        // "/mnt/link/new/sub" collects "new", "sub" and ends as "/data/new/sub".
        missing.prepend(QFileInfo(p).fileName());
        p = QFileInfo(p).path();
    }
    const QString canonical = QFileInfo(p).canonicalFilePath();
    if (!canonical.isEmpty())
        p = canonical;
    for (const QString& m : missing)
        p = (p == QLatin1String("/") ? p : p + QLatin1Char('/')) + m;
    return withoutTrailingSlash(p);
}

QString MountPointOfShare(MountTable& mounts, const QString& share) {
    // Both sides get the same form, so "\\server\share\" matches a source written
    // "//server/share".
    const QString wanted = withoutTrailingSlash(QString(share).replace(QLatin1Char('\\'), QLatin1Char('/')));
    QString found;
    for (const MountEntry& m : mounts.mounted()) {
        const QString source = withoutTrailingSlash(QString(m.source).replace(QLatin1Char('\\'), QLatin1Char('/')));
        const QString type = m.fsType.toLower();
        if ((type == QLatin1String("cifs") || type == QLatin1String("smb3") || type == QLatin1String("smbfs")) &&
            source.compare(wanted, Qt::CaseInsensitive) == 0)
            found = m.mountPoint; // the latest mount of the share
    }
    return found;
}

std::optional<MountEntry> MountOf(MountTable& mounts, const QString& path) {
    const QString p = ResolvedPath(path);
    // The longest match wins: for "/mnt/share/db", "/mnt/share" (10 characters) beats "/mnt" (4)
    // and "/" (1).
    std::optional<MountEntry> best;
    for (const MountEntry& m : mounts.mounted()) {
        // A later mount on the same point hides the earlier one, so ties go to the later entry.
        if (isAtOrBelow(p, m.mountPoint) && (!best || m.mountPoint.size() >= best->mountPoint.size()))
            best = m;
    }
    return best;
}

QString UnmountedMountPointAbove(MountTable& mounts, const QString& path) {
    const QString p = ResolvedPath(path);
    const std::vector<MountEntry> now = mounts.mounted();
    for (const MountEntry& c : mounts.configured()) {
        if (c.mountPoint == QLatin1String("/"))
            continue;
        const QString point = ResolvedPath(c.mountPoint);
        // Either form is enough: the path with links resolved, or the path as written against the
        // point as fstab writes it.
        if (!isAtOrBelow(p, point) && !isAtOrBelow(QDir::cleanPath(path), c.mountPoint))
            continue;
        // The kernel lists the resolved folder, while fstab may name the same point through a
        // link, so both spellings are looked up.
        const bool isMounted = std::any_of(now.begin(), now.end(), [&](const MountEntry& m) {
            return m.mountPoint == c.mountPoint || m.mountPoint == point;
        });
        // An unmounted outer point is reported even when another one nearer to the path is
        // mounted.
        if (!isMounted)
            return c.mountPoint;
    }
    return QString();
}

QString FolderCreationRefusal(const QString& folder) {
    NetworkPath share;
    // Tested before the mount table, so a share path is refused even while that share is mounted
    // somewhere.
    if (SplitNetworkPath(folder, share))
        return QStringLiteral("%1 is a network path; a share is never created, it must be mounted.").arg(folder);
    if (MountTable* mounts = platform().mounts.get()) {
        const QString point = UnmountedMountPointAbove(*mounts, folder);
        if (!point.isEmpty())
            return QStringLiteral("%1 lies under %2, which /etc/fstab names but which is not mounted.")
                .arg(folder, point);
    }
    return QString();
}

LinuxMountTable::LinuxMountTable(QString mountInfoFile, QString fstabFile)
    : mountInfoFile_(std::move(mountInfoFile)), fstabFile_(std::move(fstabFile)) {}

std::vector<MountEntry> LinuxMountTable::mounted() {
    return ParseMountInfo(readAll(mountInfoFile_));
}

std::vector<MountEntry> LinuxMountTable::configured() {
    return ParseFstab(readAll(fstabFile_));
}

// Qt supplies this list, so the file names given to the constructor have no effect on it. Volumes
// that are not ready stay in, marked as such.
std::vector<Volume> LinuxMountTable::volumes() {
    std::vector<Volume> out;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
        if (!s.isValid())
            continue;
        out.push_back({withoutTrailingSlash(s.rootPath()), QString::fromLocal8Bit(s.device()), s.isReady()});
    }
    std::sort(out.begin(), out.end(), [](const Volume& a, const Volume& b) { return a.mountPoint < b.mountPoint; });
    return out;
}

} // namespace tv
