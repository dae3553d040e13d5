#pragma once
// Account directory of a Linux machine.
//
// This computer: the short host name; its local groups and their members come from the system account
// database (a group's listed members, then the users whose primary group it is). Members are the regular
// accounts only (a uid from UID_MIN to UID_MAX of /etc/login.defs, 1000 and 60000 when it does not say), and a
// local group is a group with at least one of them. A plain machine is in the workgroup "WORKGROUP" and has no
// domain: the controller lookup answers "no domain controller". What the machine says of itself is its
// description, the pretty host name of /etc/machine-info ("" when it has none), and the version of its kernel.
// Adding an account to a local group changes the system's account database, which the console has no right to
// do: it is refused (access denied) and changes nothing.
//
// A domain: a directory file (JSON) named by the machine setting DirectoryFile under
// "Software\Tallyvane\Settings" stands in for one, for tests and demonstrations:
//
//   { "domain": "CORP", "controller": "DC1",
//     "groups": [ { "name": "Domain Users", "members": ["alice", "bob"], "description": "All users" }, ... ],
//     "servers": ["PRINT2", "FILES"] }
//
// A group's "members" and "description" and the file's "servers" may be left out. The controller serves the
// global groups; when it names this computer, this computer is the domain's primary controller. The domain's
// server list is this computer, the controller and the listed servers (member servers); the file cannot speak
// for the others, so only this computer describes itself. A directory file that is named but cannot be read
// stands for a domain that cannot be reached; the reason is written to the event log once per version of the
// file. A file larger than kMaxDirectoryFileBytes is not read at all (status NotEnoughMemory). The file is read
// once per session (classNetAPI opens one for its life) and freed when the session ends; outside a session each
// call reads it.
#include "platform/AccountDirectory.h"
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <sys/types.h>
#include <vector>
#include <optional>

namespace tv {

// The uids of regular accounts, from UID_MIN and UID_MAX of a login.defs file.
struct RegularUidRange {
    uid_t min = 1000;
    uid_t max = 60000;
};
RegularUidRange ReadLoginDefs(const QString& path);

// The largest directory file that is read.
constexpr qint64 kMaxDirectoryFileBytes = 64 * 1024 * 1024;

class LinuxAccountDirectory : public AccountDirectory {
public:
    explicit LinuxAccountDirectory(QString loginDefs = QStringLiteral("/etc/login.defs"),
                                   QString machineInfo = QStringLiteral("/etc/machine-info"));

    static QString directoryFileSetting(); // "DirectoryFile"

    QString computerName() override;
    long workstationInfo(QString& computer, QString& domain) override;
    long domainControllerName(const QString& server, const QString& domain, QString& controller) override;
    long serverType(const QString& server, uint32_t& bits) override;
    long serverDescription(const QString& server, QString& comment, int& versionMajor, int& versionMinor) override;
    long servers(const QString& domain, uint32_t typeMask, std::vector<ServerEntry>& list) override;
    long globalGroups(const QString& server, QStringList& names) override;
    long globalGroupMembers(const QString& server, const QString& group, QStringList& names) override;
    // The domain knows an account through the groups that list it (names ignore case): a name that no group
    // lists is no account of it.
    long userGlobalGroups(const QString& server, const QString& user, QStringList& names) override;
    long globalGroupComment(const QString& server, const QString& group, QString& comment) override;
    long localGroups(const QString& server, QStringList& names) override;
    long localGroupMembers(const QString& server, const QString& group, std::vector<GroupMember>& members) override;
    // The accounts are the regular ones; a system or service account is no account of the console's.
    long userLocalGroups(const QString& server, const QString& user, QStringList& names) override;
    long addLocalGroupMember(const QString& server, const QString& group, const QString& domainAndName) override;
    void beginSession() override;
    void endSession() override;

    struct Directory {
        QString domain;
        QString controller; // without backslashes
        QStringList groupNames;
        std::vector<QStringList> members; // per group, in file order
        QStringList descriptions;         // per group, "" where the file gives none
        QStringList servers;              // the listed servers, without backslashes
        QHash<QString, qsizetype> byName; // lower-case group name to its index: names ignore case
    };
    // Whether the directory file is held in memory (tests).
    bool holdsDirectory() const { return cache_.state == DirState::Ready; }

private:
    struct LocalGroup {
        QString name;
        QStringList members;        // every member the system lists, in order
        QStringList regularMembers; // the regular accounts among them
    };
    // The groups in the system's order; the names of the regular accounts into `regular` when it is given.
    std::vector<LocalGroup> scanLocalGroups(QSet<QString>* regular = nullptr);
    QString loginDefs_;
    QString machineInfo_;

    enum class DirState { None, Unreadable, TooLarge, Ready };
    // The configured directory, read again when the file changes.
    DirState directory(const Directory** out);
    // The directory when it is usable and server names its controller; otherwise the status to return.
    long controllerDirectory(const QString& server, const Directory** out);
    // As controllerDirectory, and the index of the named global group (GroupNotFound when it has none).
    long globalGroup(const QString& server, const QString& group, const Directory** out, qsizetype& index);
    bool isThisComputer(const QString& server);
    bool isController(const Directory& d, const QString& server);
    bool isListedServer(const Directory& d, const QString& server);

    struct Version {
        QString path;
        QDateTime modified, changed;
        qint64 size = -1;
        bool operator==(const Version&) const = default;
    };
    struct Cache {
        bool read = false; // the setting and the file have been looked at in this session
        DirState state = DirState::None;
        Directory dir;
    } cache_;
    Version reported_; // the version whose fault was last written to the event log
    int sessions_ = 0;
};

// Reads a directory file; on failure returns nullopt and sets the reason (and tooLarge when the file is over
// kMaxDirectoryFileBytes).
std::optional<LinuxAccountDirectory::Directory> ReadDirectoryFile(const QString& path, QString* reason,
                                                                  bool* tooLarge = nullptr);

} // namespace tv
