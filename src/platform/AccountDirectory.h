#pragma once
// Machine, domain, groups and members: the network account calls the console makes.
// Every call returns a network status number (0 for success, the others in netstatus) that callers branch on.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace tv {

namespace netstatus {
constexpr long Success = 0;
constexpr long AccessDenied = 5;            // the account may not do this
constexpr long NotEnoughMemory = 8;         // a directory too large to be read
constexpr long NotSupported = 50;           // the call could not be made
constexpr long BadNetPath = 53;             // no such server
constexpr long LogonFailure = 1326;         // the logon was refused
constexpr long RpcServerUnavailable = 1722; // the server or its directory did not answer
constexpr long ServerNotStarted = 2114;     // the machine's server service is not running
constexpr long GroupNotFound = 2220;        // no such group
constexpr long UserNotFound = 2221;         // no such account
constexpr long DCNotFound = 2453;           // no domain controller for the domain
constexpr long NoServerList = 6118;         // no server list for the domain
} // namespace netstatus

// Server type bits, as a server describes itself.
namespace servertype {
constexpr uint32_t Workstation = 0x1;
constexpr uint32_t Server = 0x2;
constexpr uint32_t SqlServer = 0x4;
constexpr uint32_t DomainController = 0x8;
constexpr uint32_t BackupDomainController = 0x10;
constexpr uint32_t Novell = 0x80;
constexpr uint32_t WindowsForWorkgroups = 0x2000;
constexpr uint32_t ServerNT = 0x8000;
constexpr uint32_t DomainEnum = 0x80000000; // a server list of this type lists the domains
constexpr uint32_t All = 0xFFFFFFFF;
} // namespace servertype

// Account type of a local group's member.
enum class AccountType : int { User = 1, Group = 2, Domain = 3, Alias = 4, WellKnownGroup = 5 };

struct GroupMember {
    QString name;
    AccountType type = AccountType::User;
};

// One entry of a domain's server list: its name and type bits.
struct ServerEntry {
    QString name;
    uint32_t type = 0;
};

// Server names may be given with or without two leading backslashes; an empty name means this computer.
class AccountDirectory {
public:
    virtual ~AccountDirectory() = default;
    // This computer's name.
    virtual QString computerName() = 0;
    // Workstation record: computer name and workgroup or domain name.
    virtual long workstationInfo(QString& computer, QString& domain) = 0;
    // The primary domain controller of a domain, asked of a server; "\\name" on success.
    virtual long domainControllerName(const QString& server, const QString& domain, QString& controller) = 0;
    // The type bits of a server.
    virtual long serverType(const QString& server, uint32_t& bits) = 0;
    // What a server says of itself: its comment and the major and minor version of its system.
    virtual long serverDescription(const QString& server, QString& comment, int& versionMajor, int& versionMinor) = 0;
    // The servers of a domain (empty: this computer's) whose type has any bit of the mask; with the mask
    // servertype::DomainEnum the domains instead, and the domain is not looked at.
    virtual long servers(const QString& domain, uint32_t typeMask, std::vector<ServerEntry>& list) = 0;
    // The domain's global groups, asked of its controller, and a global group's members.
    virtual long globalGroups(const QString& server, QStringList& names) = 0;
    virtual long globalGroupMembers(const QString& server, const QString& group, QStringList& names) = 0;
    // The global groups that list an account, asked of the domain's controller; UserNotFound when the domain has
    // no such account.
    virtual long userGlobalGroups(const QString& server, const QString& user, QStringList& names) = 0;
    // A global group's comment.
    virtual long globalGroupComment(const QString& server, const QString& group, QString& comment) = 0;
    // A server's local groups and a local group's members, each with its account type.
    virtual long localGroups(const QString& server, QStringList& names) = 0;
    virtual long localGroupMembers(const QString& server, const QString& group, std::vector<GroupMember>& members) = 0;
    // The server's local groups that have an account as a member; UserNotFound when the server has no such account.
    virtual long userLocalGroups(const QString& server, const QString& user, QStringList& names) = 0;
    // Adds an account, given as "domain\name", to a server's local group.
    virtual long addLocalGroupMember(const QString& server, const QString& group, const QString& domainAndName) = 0;

    // A task of several calls (a synchronisation) runs inside a session: what the directory reads for it is kept
    // until the last session ends, then freed. Sessions nest.
    virtual void beginSession() {}
    virtual void endSession() {}
};

} // namespace tv
