#pragma once
// An account directory held in memory: a machine with local groups, a domain with global groups, and a
// status to answer for any call, so that tests can make each enumeration fail.
#include "platform/AccountDirectory.h"
#include <QMap>
#include <utility>

namespace tv {

class FakeAccountDirectory : public AccountDirectory {
public:
    enum class Call {
        Workstation,
        Controller,
        ServerType,
        ServerDescription,
        Servers,
        GlobalGroups,
        GlobalMembers,
        GroupComment,
        LocalGroups,
        LocalMembers,
        AddMember
    };

    QString computer = QStringLiteral("PRINTSRV");
    QString domain = QStringLiteral("WORKGROUP");
    QString controller; // "\\DC1"; empty: no controller for the domain
    uint32_t typeBits = servertype::Workstation | servertype::Server | servertype::ServerNT;
    QString comment;
    int versionMajor = 5, versionMinor = 2;
    std::vector<ServerEntry> serverList;  // the domain's servers, filtered by the type mask as they are asked
    QMap<QString, QString> groupComments; // global group to its comment
    std::vector<std::pair<QString, std::vector<GroupMember>>> localGroupList;
    std::vector<std::pair<QString, QStringList>> globalGroupList;
    QStringList accounts;      // accounts in no group; a name that no group lists and this does not is unknown
    QMap<Call, long> failWith; // a status to return instead of answering; an account's groups fail as the groups
    QStringList calls;         // "localMembers \\PRINTSRV Users", ... in order

    void addLocal(const QString& group, const QStringList& users);
    void addGlobal(const QString& group, const QStringList& users);

    QString computerName() override { return computer; }
    long workstationInfo(QString& c, QString& d) override;
    long domainControllerName(const QString& server, const QString& domain, QString& controller) override;
    long serverType(const QString& server, uint32_t& bits) override;
    long serverDescription(const QString& server, QString& comment, int& versionMajor, int& versionMinor) override;
    // The domain list (DomainEnum) holds `domain`.
    long servers(const QString& domain, uint32_t typeMask, std::vector<ServerEntry>& list) override;
    long globalGroups(const QString& server, QStringList& names) override;
    long globalGroupMembers(const QString& server, const QString& group, QStringList& names) override;
    long userGlobalGroups(const QString& server, const QString& user, QStringList& names) override;
    long globalGroupComment(const QString& server, const QString& group, QString& comment) override;
    long localGroups(const QString& server, QStringList& names) override;
    long localGroupMembers(const QString& server, const QString& group, std::vector<GroupMember>& members) override;
    long userLocalGroups(const QString& server, const QString& user, QStringList& names) override;
    // Adds the account to the group's members, as a user.
    long addLocalGroupMember(const QString& server, const QString& group, const QString& domainAndName) override;

private:
    long failing(Call c) const { return failWith.value(c, netstatus::Success); }
};

} // namespace tv
