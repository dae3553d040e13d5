/*
 * Answers questions about domains, servers, groups and users with netstatus codes, from two
 * sources. Domain questions use a JSON directory file named in the settings: a call opens a
 * session, directory() loads the file into a cache at most once in it, and controllerDirectory()
 * turns the load state into a status. The cache is dropped when the outermost session ends, so
 * pointers into it must not outlive the call. Local group questions scan the system's passwd and
 * group databases afresh each time and need no session.
 */
#include "platform/LinuxAccountDirectory.h"
#include "platform/Paths.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSysInfo>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace tv {

namespace {

// Only leading backslashes go, so a server written with or without them compares equal. A name of
// nothing but backslashes becomes empty, which callers refuse or take as this computer.
QString stripBackslashes(const QString& server) {
    qsizetype i = 0;
    while (i < server.size() && server.at(i) == QLatin1Char('\\'))
        ++i;
    return server.mid(i);
}

QString fromSystem(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

// The group and passwd enumerations keep state in libc; these close them whatever happens.
struct GroupScan {
    // Rewinds to the first entry. The position is shared by the whole process, so two scans of the
    // same kind must not overlap.
    GroupScan() { setgrent(); }
    ~GroupScan() { endgrent(); }
};
struct UserScan {
    UserScan() { setpwent(); }
    ~UserScan() { endpwent(); }
};

// An empty result means that no directory is configured: no settings store, no such value, a value
// of another type, or only blanks. directory() reports all of these as DirState::None, without a
// warning.
QString configuredDirectoryFile() {
    auto* s = platform().settings.get();
    if (!s)
        return QString();
    RegValue v;
    if (s->queryValue(RegRoot::LocalMachine, kSettingsKey, LinuxAccountDirectory::directoryFileSetting(), v) !=
            REG_OK ||
        v.type != RegType::String)
        return QString();
    const QString path = v.text.trimmed();
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    // A relative name is the program folder's, never the working directory's.
    return QDir(platform().programFolder).filePath(path);
}

} // namespace

QString LinuxAccountDirectory::directoryFileSetting() {
    return QStringLiteral("DirectoryFile");
}

// All or nothing: the first problem refuses the whole file, and reason is worded to follow "cannot
// be used:" in the log. Both pointers may be null. tooLarge is told apart from the other failures
// because callers answer it with another status.
std::optional<LinuxAccountDirectory::Directory> ReadDirectoryFile(const QString& path, QString* reason,
                                                                  bool* tooLarge) {
    if (tooLarge)
        *tooLarge = false;
    auto fail = [&](const QString& why) {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("it cannot be opened (%1)").arg(f.errorString()));
    // Never more than the limit in memory, also when the file grows while it is read.
    const QByteArray bytes = f.size() > kMaxDirectoryFileBytes ? QByteArray() : f.read(kMaxDirectoryFileBytes + 1);
    // One byte more than the limit is asked for, so a file that grew after the first size test
    // still shows itself: exactly the limit passes, one byte over is refused.
    if (f.size() > kMaxDirectoryFileBytes || bytes.size() > kMaxDirectoryFileBytes) {
        if (tooLarge)
            *tooLarge = true;
        return fail(QStringLiteral("it is larger than %1 MiB").arg(kMaxDirectoryFileBytes / (1024 * 1024)));
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    if (pe.error != QJsonParseError::NoError)
        return fail(QStringLiteral("it is not valid JSON (%1 at offset %2)").arg(pe.errorString()).arg(pe.offset));
    if (!doc.isObject())
        return fail(QStringLiteral("it does not hold an object"));
    const QJsonObject root = doc.object();

    LinuxAccountDirectory::Directory d;
    const QJsonValue domain = root.value(QStringLiteral("domain"));
    const QJsonValue controller = root.value(QStringLiteral("controller"));
    // Both texts are tested after the same trimming that is applied when they are stored, so
    // neither can end up empty in the result.
    if (!domain.isString() || domain.toString().trimmed().isEmpty())
        return fail(QStringLiteral("\"domain\" must be a non-empty text"));
    if (!controller.isString() || stripBackslashes(controller.toString().trimmed()).isEmpty())
        return fail(QStringLiteral("\"controller\" must be a non-empty text"));
    d.domain = domain.toString().trimmed();
    d.controller = stripBackslashes(controller.toString().trimmed());

    const QJsonValue groups = root.value(QStringLiteral("groups"));
    if (!groups.isArray())
        return fail(QStringLiteral("\"groups\" must be a list"));
    const QJsonArray list = groups.toArray();
    d.byName.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject g = list.at(i).toObject();
        const QJsonValue name = g.value(QStringLiteral("name"));
        if (!list.at(i).isObject() || !name.isString() || name.toString().isEmpty())
            return fail(QStringLiteral("group %1 needs a non-empty \"name\"").arg(i + 1));
        // Account names ignore case, so a domain cannot hold two groups of one name.
        const QString key = name.toString().toLower();
        // The key is in lower case, so names that differ only in case count as the same group, and
        // globalGroup() has to fold its argument the same way.
        if (d.byName.contains(key))
            return fail(QStringLiteral("the group \"%1\" is listed twice").arg(name.toString()));
        // The size of groupNames is the index this group gets when it is appended further down.
        // The first group is entered as 0 and then becomes groupNames[0]. Any refusal in between
        // discards the whole result, so no index is left pointing at nothing.
        d.byName.insert(key, d.groupNames.size());
        QStringList members;
        const QJsonValue m = g.value(QStringLiteral("members"));
        // A group without "members" is an empty group. A JSON null is not undefined, so it is
        // refused like any other value that is no list.
        if (!m.isUndefined()) {
            if (!m.isArray())
                return fail(QStringLiteral("\"members\" of the group \"%1\" must be a list").arg(name.toString()));
            for (const QJsonValue& u : m.toArray()) {
                if (!u.isString())
                    return fail(QStringLiteral("a member of the group \"%1\" is not a text").arg(name.toString()));
                members << u.toString();
            }
        }
        const QJsonValue description = g.value(QStringLiteral("description"));
        if (!description.isUndefined() && !description.isString())
            return fail(QStringLiteral("\"description\" of the group \"%1\" must be a text").arg(name.toString()));
        // These three lists must grow together: one index from byName is used in all of them. A
        // missing description is stored as an empty text to keep them in step.
        d.groupNames << name.toString();
        d.members.push_back(members);
        d.descriptions << description.toString();
    }

    const QJsonValue servers = root.value(QStringLiteral("servers"));
    // The list of servers is optional; without it only the controller and this computer are known.
    if (!servers.isUndefined()) {
        if (!servers.isArray())
            return fail(QStringLiteral("\"servers\" must be a list"));
        for (const QJsonValue& v : servers.toArray()) {
            const QString server = stripBackslashes(v.toString().trimmed());
            if (!v.isString() || server.isEmpty())
                return fail(QStringLiteral("every entry of \"servers\" must be a non-empty text"));
            d.servers << server;
        }
    }
    return d;
}

// Sessions nest by counting. servers() calls serverType(), which opens a second session, and the
// cache stays until the outer one ends.
void LinuxAccountDirectory::beginSession() {
    ++sessions_;
}

void LinuxAccountDirectory::endSession() {
    // An end without a beginning is ignored, so the count cannot go below zero.
    if (sessions_ > 0 && --sessions_ == 0)
        cache_ = Cache{}; // a directory can be large: it is not kept between tasks
}

namespace {
// Every public call runs in a session of its own, so what it reads lives until it returns.
struct CallSession {
    // The destructor runs on every return path, after the results have been copied to the caller's
    // variables, so the cache may be emptied there.
    explicit CallSession(AccountDirectory& d) : d_(d) { d_.beginSession(); }
    ~CallSession() { d_.endSession(); }
    AccountDirectory& d_;
};
} // namespace

// *out is set only for DirState::Ready and is null in every other state. It points into cache_, so
// it holds until the outermost session ends.
LinuxAccountDirectory::DirState LinuxAccountDirectory::directory(const Directory** out) {
    *out = nullptr;
    // Inside a session the setting and the file are read once; a session's many lookups cost no look at the
    // disk. Every public call opens a session, so there always is one here.
    if (!cache_.read) {
        cache_ = Cache{};
        // Set before anything is tried, so a missing or unusable file is remembered too and is not
        // read again in the same session.
        cache_.read = true;
        const QString path = configuredDirectoryFile();
        if (path.isEmpty()) {
            cache_.state = DirState::None;
        } else {
            const QFileInfo fi(path);
            // The change time moves with the content and with the permissions, so either is noticed.
            const bool exists = fi.exists();
            // Taken before the file is read: if the file changes in between, the next failing load
            // sees another version and is reported. A size of -1 marks a missing file, as distinct
            // from an empty one with 0.
            const Version version{path, exists ? fi.lastModified() : QDateTime(),
                                  exists ? fi.metadataChangeTime() : QDateTime(), exists ? fi.size() : -1};
            QString reason;
            bool tooLarge = false;
            if (auto d = ReadDirectoryFile(path, &reason, &tooLarge)) {
                cache_.state = DirState::Ready;
                cache_.dir = std::move(*d);
            } else {
                cache_.state = tooLarge ? DirState::TooLarge : DirState::Unreadable;
                // Once per version of the file, not at every task.
                if (!(version == reported_)) {
                    // reported_ is not part of cache_, so it survives the end of the session;
                    // otherwise each new session would log the same warning again.
                    reported_ = version;
                    if (auto* log = platform().eventLog.get())
                        log->write(EventType::Warning,
                                   QStringLiteral("The directory file %1 cannot be used: %2.").arg(path, reason));
                }
            }
        }
    }
    if (cache_.state == DirState::Ready)
        *out = &cache_.dir;
    return cache_.state;
}

QString LinuxAccountDirectory::computerName() {
    char buf[256] = {};
    // The buffer starts zeroed and its last byte is not offered to gethostname, so the text is
    // terminated even if a long name is cut.
    if (gethostname(buf, sizeof buf - 1) != 0)
        return QString();
    QString name = QString::fromLocal8Bit(buf);
    // Only the first label is kept: "print01.lan" gives "print01". A name without a dot is used
    // whole.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// An empty server, or one of backslashes only, means this computer.
bool LinuxAccountDirectory::isThisComputer(const QString& server) {
    const QString s = stripBackslashes(server);
    return s.isEmpty() || s.compare(computerName(), Qt::CaseInsensitive) == 0;
}

// For an empty server the question becomes whether this computer is the controller, so its own
// name is compared with the one in the file. d.controller was stored without leading backslashes
// and needs no stripping here.
bool LinuxAccountDirectory::isController(const Directory& d, const QString& server) {
    const QString s = stripBackslashes(server);
    if (s.isEmpty())
        return d.controller.compare(computerName(), Qt::CaseInsensitive) == 0;
    return s.compare(d.controller, Qt::CaseInsensitive) == 0;
}

bool LinuxAccountDirectory::isListedServer(const Directory& d, const QString& server) {
    return d.servers.contains(stripBackslashes(server), Qt::CaseInsensitive);
}

// This succeeds without a usable directory file as well; the computer then reports the workgroup
// name that servers() also falls back on.
long LinuxAccountDirectory::workstationInfo(QString& computer, QString& domain) {
    CallSession session(*this);
    computer = computerName();
    const Directory* d = nullptr;
    domain = directory(&d) == DirState::Ready ? d->domain : QStringLiteral("WORKGROUP");
    return netstatus::Success;
}

long LinuxAccountDirectory::domainControllerName(const QString& server, const QString& domain, QString& controller) {
    CallSession session(*this);
    if (!isThisComputer(server))
        return netstatus::BadNetPath;
    const Directory* d = nullptr;
    if (directory(&d) != DirState::Ready)
        return netstatus::DCNotFound;
    // An empty domain asks for the computer's own. Another domain is not found, even though a
    // controller is known.
    if (!domain.isEmpty() && domain.compare(d->domain, Qt::CaseInsensitive) != 0)
        return netstatus::DCNotFound;
    // The literal is two backslashes once its escapes are read, so a stored "DC1" is returned as
    // \\DC1.
    controller = QStringLiteral("\\\\") + d->controller;
    return netstatus::Success;
}

long LinuxAccountDirectory::serverType(const QString& server, uint32_t& bits) {
    CallSession session(*this);
    const uint32_t machine = servertype::Workstation | servertype::Server | servertype::ServerNT;
    const Directory* d = nullptr;
    const bool ready = directory(&d) == DirState::Ready;
    // This computer is tested first because it can be answered without a directory file. The file
    // can only add the controller bit to it.
    if (isThisComputer(server)) {
        bits = machine;
        if (ready && isController(*d, QString()))
            bits |= servertype::DomainController;
        return netstatus::Success;
    }
    if (ready && isController(*d, server)) {
        bits = machine | servertype::DomainController;
        return netstatus::Success;
    }
    if (ready && isListedServer(*d, server)) {
        bits = machine;
        return netstatus::Success;
    }
    return netstatus::BadNetPath;
}

namespace {

// A value of a file of shell-style assignments (/etc/machine-info): KEY=value, the value perhaps in quotes.
QString AssignedValue(const QString& path, const QString& key) {
    // A file that cannot be opened gives the same empty text as a key that is not in it.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QString value;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1Char('#')) || eq < 0 || line.left(eq).trimmed() != key)
            continue;
        // Only the first equals sign separates key and value, so the value may hold more of them.
        QString v = line.mid(eq + 1).trimmed();
        // Quotes are taken off only as a matching pair, so "Front desk" loses them while a single
        // stray quote stays. Escapes inside are left as written.
        if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        value = v; // the last assignment counts
    }
    return value;
}

} // namespace

// Reads nothing from the directory file, so it opens no session.
long LinuxAccountDirectory::serverDescription(const QString& server, QString& comment, int& versionMajor,
                                              int& versionMinor) {
    // Only this computer can be asked; the directory file names other servers but cannot speak for them.
    if (!isThisComputer(server))
        return netstatus::BadNetPath;
    comment = AssignedValue(machineInfo_, QStringLiteral("PRETTY_HOSTNAME"));
    // The kernel's release, "6.1.0-18-amd64": its first two numbers.
    const QStringList parts = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    // Takes the leading digits of one part and gives 0 when the part is missing or starts with
    // something else. For a release such as "6.1-rc2" the second part is "1-rc2" and counts as 1.
    auto number = [&](qsizetype i) {
        if (i >= parts.size())
            return 0;
        qsizetype n = 0;
        while (n < parts[i].size() && parts[i][n].isDigit())
            ++n;
        return parts[i].left(n).toInt();
    };
    versionMajor = number(0);
    versionMinor = number(1);
    return netstatus::Success;
}

long LinuxAccountDirectory::servers(const QString& domain, uint32_t typeMask, std::vector<ServerEntry>& list) {
    CallSession session(*this);
    const Directory* d = nullptr;
    const DirState state = directory(&d);
    const bool ready = state == DirState::Ready;
    // This computer's workgroup or domain, as the workstation record gives it.
    const QString own = ready ? d->domain : QStringLiteral("WORKGROUP");
    // The mask must be exactly DomainEnum; combined with other bits it is handled as an ordinary
    // server query. The answer is the one domain known here, whatever domain was asked for.
    if (typeMask == servertype::DomainEnum) {
        list = {ServerEntry{own, servertype::DomainEnum}};
        return netstatus::Success;
    }
    // A foreign domain is refused, but the code depends on why it is unknown: an unusable file
    // gives the same statuses as in controllerDirectory(), no file or another domain in it gives
    // NoServerList.
    if (!domain.isEmpty() && domain.compare(own, Qt::CaseInsensitive) != 0) {
        // A directory file that cannot be used may be that domain's.
        if (state == DirState::Unreadable)
            return netstatus::RpcServerUnavailable;
        if (state == DirState::TooLarge)
            return netstatus::NotEnoughMemory;
        return netstatus::NoServerList;
    }
    const uint32_t machine = servertype::Workstation | servertype::Server | servertype::ServerNT;
    std::vector<ServerEntry> all;
    // The first entry of a name wins, whatever its case. This computer goes in first with the bits
    // from serverType(), so if it is also the controller or a listed server, the later entry is
    // dropped and nothing is listed twice.
    auto add = [&](const QString& name, uint32_t bits) {
        for (const ServerEntry& e : all)
            if (e.name.compare(name, Qt::CaseInsensitive) == 0)
                return;
        all.push_back(ServerEntry{name, bits});
    };
    const QString self = computerName();
    uint32_t selfBits = 0;
    // This opens and closes an inner session. The outer one is still open, so the cache stays and
    // d remains valid for the lines below.
    serverType(self, selfBits);
    add(self, selfBits);
    if (ready) {
        add(d->controller, machine | servertype::DomainController);
        for (const QString& server : d->servers)
            add(server, machine);
    }
    list.clear();
    // One shared bit is enough: a mask of several types selects the servers that have any of them.
    for (const ServerEntry& e : all)
        if (e.type & typeMask)
            list.push_back(e);
    return netstatus::Success;
}

// Settles for the domain group calls whether there is a directory and whether the server may
// answer from it. *out can be set even when the status is BadNetPath, because the file was read
// but the server is not its controller, so callers must go by the status.
long LinuxAccountDirectory::controllerDirectory(const QString& server, const Directory** out) {
    switch (directory(out)) {
    case DirState::None:
        return netstatus::BadNetPath;
    case DirState::Unreadable:
        return netstatus::RpcServerUnavailable;
    case DirState::TooLarge:
        return netstatus::NotEnoughMemory;
    case DirState::Ready:
        break;
    }
    return isController(**out, server) ? netstatus::Success : netstatus::BadNetPath;
}

long LinuxAccountDirectory::globalGroups(const QString& server, QStringList& names) {
    CallSession session(*this);
    const Directory* d = nullptr;
    if (const long st = controllerDirectory(server, &d); st != netstatus::Success)
        return st;
    names = d->groupNames;
    return netstatus::Success;
}

// On success index is valid in groupNames, members and descriptions alike. It needs a session
// opened by the caller, since *out points into the cache.
long LinuxAccountDirectory::globalGroup(const QString& server, const QString& group, const Directory** out,
                                        qsizetype& index) {
    if (const long st = controllerDirectory(server, out); st != netstatus::Success)
        return st;
    const auto at = (*out)->byName.constFind(group.toLower());
    if (at == (*out)->byName.constEnd())
        return netstatus::GroupNotFound;
    index = *at;
    return netstatus::Success;
}

long LinuxAccountDirectory::globalGroupMembers(const QString& server, const QString& group, QStringList& names) {
    CallSession session(*this);
    const Directory* d = nullptr;
    qsizetype i = 0;
    if (const long st = globalGroup(server, group, &d, i); st != netstatus::Success)
        return st;
    // A copy, made while the session still holds the directory.
    names = d->members[size_t(i)];
    return netstatus::Success;
}

// The directory file has no list of users: a user exists only as a member of some group. One found
// in no group is therefore UserNotFound, not a success with an empty list, and names is left as it
// was.
long LinuxAccountDirectory::userGlobalGroups(const QString& server, const QString& user, QStringList& names) {
    CallSession session(*this);
    const Directory* d = nullptr;
    if (const long st = controllerDirectory(server, &d); st != netstatus::Success)
        return st;
    QStringList found;
    for (size_t i = 0; i < d->members.size(); ++i)
        if (d->members[i].contains(user, Qt::CaseInsensitive))
            found << d->groupNames[qsizetype(i)];
    if (found.isEmpty())
        return netstatus::UserNotFound;
    names = found;
    return netstatus::Success;
}

long LinuxAccountDirectory::globalGroupComment(const QString& server, const QString& group, QString& comment) {
    CallSession session(*this);
    const Directory* d = nullptr;
    qsizetype i = 0;
    if (const long st = globalGroup(server, group, &d, i); st != netstatus::Success)
        return st;
    // A group without a description succeeds with an empty comment; GroupNotFound is kept for
    // unknown names.
    comment = d->descriptions[i];
    return netstatus::Success;
}

// The range starts with its default limits, and each stays in force when the file cannot be read
// or its key is missing or has no usable number. If a key is repeated, the last usable line
// counts.
RegularUidRange ReadLoginDefs(const QString& path) {
    RegularUidRange range;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return range;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        // simplified() turns tabs and runs of blanks into single spaces, so "UID_MIN", two tabs
        // and "1000" split into exactly two words.
        const QList<QByteArray> words = raw.simplified().split(' ');
        if (words.size() < 2 || words[0].startsWith('#'))
            continue;
        bool ok = false;
        const qlonglong v = words[1].toLongLong(&ok);
        if (!ok || v < 0)
            continue;
        if (words[0] == "UID_MIN")
            range.min = uid_t(v);
        else if (words[0] == "UID_MAX")
            range.max = uid_t(v);
    }
    return range;
}

LinuxAccountDirectory::LinuxAccountDirectory(QString loginDefs, QString machineInfo)
    : loginDefs_(std::move(loginDefs)), machineInfo_(std::move(machineInfo)) {}

// Works in steps: read the accounts, read the groups, add users through their primary group, then
// filter. All groups are returned, also those without a regular member, and callers decide by
// regularMembers. regularAccounts may be null; otherwise it receives the names of the regular
// accounts.
std::vector<LinuxAccountDirectory::LocalGroup> LinuxAccountDirectory::scanLocalGroups(QSet<QString>* regularAccounts) {
    const RegularUidRange regular = ReadLoginDefs(loginDefs_);
    // The accounts first: which names are regular accounts, and whose primary group is which.
    QHash<QString, bool> isRegular;
    // A list rather than a hash, so users added through their primary group appear in the system's
    // order.
    std::vector<std::pair<gid_t, QString>> primary;
    {
        UserScan scan;
        while (const passwd* p = getpwent()) {
            // Copied at once, because the next getpwent() may overwrite the record.
            const QString n = fromSystem(p->pw_name);
            // A name can come from more than one source; the first entry decides both its user id
            // and its primary group.
            if (n.isEmpty() || isRegular.contains(n))
                continue;
            // Both limits belong to the range: with 1000 and 60000, the ids 1000 and 60000 are
            // regular and 999 is not.
            isRegular.insert(n, p->pw_uid >= regular.min && p->pw_uid <= regular.max);
            if (regularAccounts && isRegular.value(n))
                regularAccounts->insert(n);
            primary.emplace_back(p->pw_gid, n);
        }
    }
    // The groups in the system's order, a name once (the same group can come from more than one source), each
    // with its listed members and then the users whose primary group it is, though the group's list leaves them out.
    std::vector<LocalGroup> groups;
    QHash<QString, size_t> at;
    // Runs parallel to groups. It is a set because entries of one name may carry different group
    // ids, and a primary group may match any of them.
    std::vector<QSet<gid_t>> gids;
    {
        GroupScan scan;
        while (const group* g = getgrent()) {
            const QString name = fromSystem(g->gr_name);
            if (name.isEmpty())
                continue;
            if (!at.contains(name)) {
                at.insert(name, groups.size());
                groups.push_back(LocalGroup{name, {}, {}});
                gids.emplace_back();
            }
            const size_t i = at.value(name);
            gids[i].insert(g->gr_gid);
            // gr_mem ends with a null pointer; the list itself is tested for null too.
            for (char** m = g->gr_mem; m && *m; ++m) {
                const QString n = fromSystem(*m);
                if (!n.isEmpty() && !groups[i].members.contains(n))
                    groups[i].members << n;
            }
        }
    }
    // A user whose passwd entry says group 1000 is added to the group with id 1000 even if that
    // group's own list is empty. The contains() test keeps a user who is also listed from
    // appearing twice.
    for (size_t i = 0; i < groups.size(); ++i)
        for (const auto& [gid, n] : primary)
            if (gids[i].contains(gid) && !groups[i].members.contains(n))
                groups[i].members << n;
    // Only regular accounts are members, and only groups with one are local groups: the system's own groups and
    // service accounts (daemon, www-data...) are no one's print users.
    for (LocalGroup& g : groups) {
        // A listed name without an account is not in isRegular, so it falls out here just like a
        // service account.
        QStringList kept;
        for (const QString& n : g.members)
            if (isRegular.value(n, false))
                kept << n;
        g.regularMembers = kept;
    }
    return groups;
}

long LinuxAccountDirectory::localGroups(const QString& server, QStringList& names) {
    if (!isThisComputer(server))
        return netstatus::BadNetPath;
    // Cleared only after the server has been accepted, so a refused call leaves the caller's list
    // alone.
    names.clear();
    for (const LocalGroup& g : scanLocalGroups())
        if (!g.regularMembers.isEmpty())
            names << g.name;
    return netstatus::Success;
}

long LinuxAccountDirectory::localGroupMembers(const QString& server, const QString& groupName,
                                              std::vector<GroupMember>& members) {
    if (!isThisComputer(server))
        return netstatus::BadNetPath;
    members.clear();
    for (const LocalGroup& g : scanLocalGroups()) {
        // Names are compared with their case, as Linux does, unlike the directory file's groups. A
        // group that exists but has no regular member gives success with an empty list.
        if (g.name != groupName)
            continue;
        for (const QString& n : g.regularMembers)
            members.push_back(GroupMember{n, AccountType::User});
        return netstatus::Success;
    }
    return netstatus::GroupNotFound;
}

long LinuxAccountDirectory::userLocalGroups(const QString& server, const QString& user, QStringList& names) {
    if (!isThisComputer(server))
        return netstatus::BadNetPath;
    QSet<QString> regular;
    const std::vector<LocalGroup> groups = scanLocalGroups(&regular);
    // Service accounts count as unknown here. A regular account in no group gives success with an
    // empty list, unlike userGlobalGroups(), because the passwd database proves that the account
    // exists.
    if (!regular.contains(user))
        return netstatus::UserNotFound;
    // A group with the account as a member has a regular member, so it is a local group.
    names.clear();
    for (const LocalGroup& g : groups)
        if (g.regularMembers.contains(user))
            names << g.name;
    return netstatus::Success;
}

long LinuxAccountDirectory::addLocalGroupMember(const QString& server, const QString&, const QString&) {
    // The server is tested first, as in the other local calls, so another computer gets BadNetPath
    // and only this one AccessDenied.
    if (!isThisComputer(server))
        return netstatus::BadNetPath;
    // The system's groups are changed by its administrator, never by the console.
    return netstatus::AccessDenied;
}

} // namespace tv
