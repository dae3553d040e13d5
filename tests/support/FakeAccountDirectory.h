#pragma once
// An account directory held in memory: a machine with local groups, a domain with global groups, and a
// status to answer for any call, so that tests can make each enumeration fail.
#include "platform/AccountDirectory.h"
#include <QMap>
#include <utility>

namespace tv {

class FakeAccountDirectory : public AccountDirectory {
public:
    enum class Call { Workstation, Controller, ServerType, GlobalGroups, GlobalMembers, LocalGroups, LocalMembers };

    QString computer = QStringLiteral("PRINTSRV");
    QString domain = QStringLiteral("WORKGROUP");
    QString controller; // "\\DC1"; empty: no controller for the domain
    uint32_t typeBits = servertype::Workstation | servertype::Server | servertype::ServerNT;
    std::vector<std::pair<QString, std::vector<GroupMember>>> localGroupList;
    std::vector<std::pair<QString, QStringList>> globalGroupList;
    QMap<Call, long> failWith; // a status to return instead of answering
    QStringList calls;         // "localMembers \\PRINTSRV Users", ... in order

    void addLocal(const QString& group, const QStringList& users);
    void addGlobal(const QString& group, const QStringList& users);

    QString computerName() override { return computer; }
    long workstationInfo(QString& c, QString& d) override;
    long domainControllerName(const QString& server, const QString& domain, QString& controller) override;
    long serverType(const QString& server, uint32_t& bits) override;
    long globalGroups(const QString& server, QStringList& names) override;
    long globalGroupMembers(const QString& server, const QString& group, QStringList& names) override;
    long localGroups(const QString& server, QStringList& names) override;
    long localGroupMembers(const QString& server, const QString& group, std::vector<GroupMember>& members) override;

private:
    long failing(Call c) const { return failWith.value(c, netstatus::Success); }
};

} // namespace tv
