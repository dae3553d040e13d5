/*
 * Turns the text typed for a database location into a local folder that can be used, or into a
 * refusal. CheckLocationPath carries one working copy of the path through all the checks, while
 * the helpers ask the file system, build the messages and build the results. A network path is
 * replaced by the folder of its mounted share, and the later checks work on that folder. The order
 * matters: mounts are examined before a folder is made, and write access is tested once the folder
 * exists.
 */
#include "database/LocationPath.h"
#include "core/Translator.h"
#include "platform/Db.h"
#include "platform/MountTable.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace tv {

namespace {

using Outcome = LocationPathResult::Outcome;

const QString kTitle = QStringLiteral("Tallyvane");
const QString kCrLf = QStringLiteral("\r\n");

void ok(const QString& text, const QString& title, Icon icon = Icon::None) {
    prompts().message(text, Buttons::Ok, icon, title);
}

// Lists the folder as the file system would: 0 when it can be listed, else the errno.
int probe(const QString& folder) {
    DIR* d = ::opendir(QFile::encodeName(folder).constData());
    // EIO stands in when errno holds nothing, because a return of 0 means that the folder can be
    // listed.
    if (!d)
        return errno ? errno : EIO;
    ::closedir(d);
    return 0;
}

// stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
// examined gives false, whether it is absent or out of reach.
bool isFolder(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// folder and networkFsType stay empty here, so a result carries a path only when its outcome is
// Proceed.
LocationPathResult refused(Outcome o = Outcome::Refused) {
    LocationPathResult r;
    r.outcome = o;
    return r;
}

LocationPathResult accessError() {
    ok(Translate(189, QStringLiteral("Unable to Access location, make sure the location is correct and that you have "
                                     "the correct permissions.")),
       Translate(190, QStringLiteral("File/Folder Access Error")));
    return refused(Outcome::AccessError);
}

// A probe that fails for any reason but a missing folder means the location cannot be used as it stands.
bool probeFails(const QString& folder) {
    // ENOENT passes because CheckLocationPath offers to make a missing folder later. Other errors,
    // such as EACCES, or ENOTDIR when a file stands in the path, end the check.
    const int e = probe(folder);
    return e != 0 && e != ENOENT;
}

// The search for a doubled separator starts at index 1, which skips the pair that opens
// "//server/logs/" but catches "/srv//logs/" and "///server/".
bool hasRefusedCharacter(const QString& path) {
    // A doubled separator is allowed only as the beginning of a network path.
    if (path.indexOf(QLatin1String("//"), 1) >= 0)
        return true;
    for (const QChar ch : path)
        if (QStringLiteral("\\:*?\"<>|").contains(ch))
            return true;
    return false;
}

QString shareMissingText() {
    return Translate(177, QStringLiteral("A share with that name doesn't exist on the specified server.")) + kCrLf +
           kCrLf +
           Translate(178, QStringLiteral("Please share the desired folder with appropriate permissions before "
                                         "attempting to point your database to the share."));
}

// Makes the folder level by level; "" when done, else the folder that could not be made and why.
QString makeFolders(const QString& path) {
    // For "/srv/a/b/" the levels are "/srv/", "/srv/a/" and "/srv/a/b/". Text after the last slash
    // would not be made, so the path has to end in "/", as CheckLocationPath ensures.
    qsizetype pos = 0;
    while (pos < path.size()) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'), pos + 1);
        if (slash < 0)
            break;
        const QString level = path.left(slash + 1);
        // The test comes first because mkdir fails on a level that already exists. The process's
        // umask narrows the mode 0777.
        if (!isFolder(level) && ::mkdir(QFile::encodeName(level).constData(), 0777) != 0)
            return level + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')');
        pos = slash;
    }
    return QString();
}

} // namespace

bool SameFolder(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    // An empty or missing path equals nothing, not even itself, so a location still to be made
    // passes on to the creation step.
    if (a.isEmpty() || b.isEmpty() || ::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    // One directory test is enough: with equal device and inode numbers, both paths name the same
    // object.
    return S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// setPath must hold a callable function, since it is called for a path that is too long, one
// without a final slash, and a share that was found. currentFolder must end in "/" for the
// comparisons of text to work.
LocationPathResult CheckLocationPath(const LocationPathInput& in) {
    QString path = in.typed;
    MountTable* mounts = platform().mounts.get();

    // The length is taken before the slash is added: 245 characters pass and may become 246, while
    // 246 typed characters are refused.
    if (path.size() > 245) {
        ok(Translate(172, QStringLiteral("Path is too long.  Please choose a shorter path for the database location.")),
           kTitle);
        in.setPath(in.currentFolder);
        return refused();
    }
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
        in.setPath(path);
    }
    // This compares text only, before any disk access, so retyping the current folder ends here
    // even if that folder cannot be read at the moment.
    if (path + QStringLiteral("plog.mdb") == in.currentFolder + QStringLiteral("plog.mdb"))
        return refused(Outcome::Unchanged);

    NetworkPath share;
    // Anything that begins with "//" counts as a network path even when it cannot be split, which
    // keeps it out of the local branch.
    const bool network = SplitNetworkPath(path, share) || path.startsWith(QLatin1String("//"));
    // The file system is asked first; a share is asked once its mount point is known.
    if (!network && path.startsWith(QLatin1Char('/')) && probeFails(path))
        return accessError();

    if (hasRefusedCharacter(path)) {
        ok(Translate(173, QStringLiteral("A filename cannot contain any of the following characters:")) + kCrLf +
               QStringLiteral("\\ : * ? \" <> |"),
           Translate(174, QStringLiteral("Rename")), Icon::Critical);
        return refused();
    }

    if (path.startsWith(QLatin1Char('/')) && !network && path.size() > 1) {
        // The first folder plays the part of the drive.
        const QString drive = path.left(path.indexOf(QLatin1Char('/'), 1));
        if (!isFolder(drive)) {
            ok(Translate(175, QStringLiteral("The drive specified cannot be found.  Please try another drive "
                                             "letter.")),
               Translate(176, QStringLiteral("Drive Unavailable")));
            return refused();
        }
    } else if (network) {
        // Only a mounted share has a folder here; a missing one is never made.
        const QString point = mounts && !share.share.isEmpty() ? MountPointOfShare(*mounts, share.share) : QString();
        // A share mounted at "/mnt/logs" with the rest "db" becomes "/mnt/logs/db/". A mount point
        // of "/" gets no second slash, as the result would begin with "//".
        const QString local = point.isEmpty() ? QString()
                                              : (point == QLatin1String("/") ? point : point + QLatin1Char('/')) +
                                                    (share.rest.isEmpty() ? QString() : share.rest + QLatin1Char('/'));
        // One message serves both for a share without a mount point and for a folder missing below
        // it.
        if (local.isEmpty() || !isFolder(local)) {
            ok(shareMissingText(), kTitle);
            return refused();
        }
        // From here on the path is a local one. The probe and the comparison with the current
        // folder are made now because the earlier ones saw only the "//" spelling.
        path = local;
        in.setPath(path);
        if (probeFails(path))
            return accessError();
        if (path + QStringLiteral("plog.mdb") == in.currentFolder + QStringLiteral("plog.mdb"))
            return refused(Outcome::Unchanged);
    } else {
        // Text that does not begin with "/" arrives here, and so does "/" alone, which is also
        // what an empty field has become by now.
        ok(Translate(179, QStringLiteral("The Database Location field doesn't have a valid network or local path "
                                         "statement.")) +
               kCrLf + Translate(180, QStringLiteral("Please use proper path statement format.")) + kCrLf + kCrLf +
               Translate(181, QStringLiteral("Example:")) +
               QStringLiteral(" /srv/tallyvane/logs/  ; //ServerName/LogShare/"),
           kTitle);
        return refused();
    }

    // Another spelling of the folder in use (a link, "./", a bind mount) is the folder in use.
    if (SameFolder(path, in.currentFolder))
        return refused(Outcome::Unchanged);

    // A share that is not mounted leaves an empty folder on the local disk; nothing goes there.
    if (mounts) {
        // This has to come before the folder is made, or the new levels would be created on the
        // local disk beneath the mount point.
        const QString point = UnmountedMountPointAbove(*mounts, path);
        if (!point.isEmpty()) {
            ok(Translate(985, QStringLiteral("The folder %1 lies under %2, which /etc/fstab names as a mount point "
                                             "but which is not mounted now.  Please mount it before choosing this "
                                             "folder, so that the database does not end up on the local disk."))
                   .arg(path, point),
               kTitle, Icon::Exclamation);
            return refused();
        }
    }

    if (!isFolder(path)) {
        if (prompts().message(
                Translate(182, QStringLiteral("The folder does not exist.  Would you like to create it?")),
                Buttons::YesNo, Icon::None, Translate(183, QStringLiteral("Folder Creation"))) != Answer::Yes)
            return refused();
        const QString failed = makeFolders(path);
        if (!failed.isEmpty()) {
            ok(Translate(984, QStringLiteral("The folder could not be created: %1")).arg(failed),
               Translate(183, QStringLiteral("Folder Creation")), Icon::Exclamation);
            return refused();
        }
    }

    // The console and the service both write the folder and its files, the lock files included.
    bool writable = db::folderWritable(path);
    for (const char* file : {"plog.mdb", "stat.mdb"})
        if (QFileInfo::exists(path + QLatin1String(file)) && db::fileReadOnly(path + QLatin1String(file)))
            writable = false;
    if (!writable) {
        ok(Translate(983, QStringLiteral("Tallyvane cannot write to %1.  The database folder and the database files "
                                         "in it must be writable for Tallyvane and its service.  Please correct "
                                         "the permissions or choose another folder."))
               .arg(path),
           Translate(190, QStringLiteral("File/Folder Access Error")), Icon::Exclamation);
        return refused();
    }

    // The outcome stays Refused until the last question is answered. Without a mount table the
    // type stays empty, and no warning about a network file system appears.
    LocationPathResult r;
    if (mounts)
        if (const auto m = MountOf(*mounts, path); m && IsNetworkFileSystem(m->fsType))
            r.networkFsType = m->fsType;
    if (!r.networkFsType.isEmpty()) {
        const QString warning =
            Translate(982, QStringLiteral("The folder %1 lies on a network file system (%2).  The database engine "
                                          "locks its files there only as well as the file server and the mount "
                                          "options allow: a CIFS share mounted with \"nobrl\", for example, locks on "
                                          "this machine only.  Should a lock be lost, two servers writing at the "
                                          "same time can corrupt the database."))
                .arg(path, r.networkFsType) +
            kCrLf + kCrLf + Translate(986, QStringLiteral("Use this folder all the same?"));
        // No is the default button, so the risk has to be accepted by a deliberate Yes.
        if (prompts().message(warning, Buttons::YesNoDefaultNo, Icon::Exclamation, kTitle) != Answer::Yes)
            return refused();
    }
    r.outcome = Outcome::Proceed;
    r.folder = path;
    return r;
}

} // namespace tv
