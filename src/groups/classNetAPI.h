#pragma once
// The console's wrapper of the network account calls: this computer's name and domain, the domain's controller,
// servers and their types, the global and local groups with their members. Each operation hands its results back
// through its reference arguments and returns the status of the call (0 for success); none shows a message.
//
// Lists: index 0 stays empty and names start at index 1, in the order the directory gives them. Group lists end
// with their last name; member lists end with one empty entry after their last name. After a failing call a
// list holds only the two empty entries 0 and 1.
//
// Server names: the local-group operations put two backslashes before the name they are given; the others pass
// it unchanged (callers give PDCName, which carries them). An empty name means this computer.
#include "platform/AccountDirectory.h"
#include <QString>
#include <QStringList>
#include <cstdint>

namespace tv {

class classNetAPI {
public:
    // The directory of the platform in use. What the directory reads for the object's calls is kept for its
    // life and freed with it.
    classNetAPI();
    explicit classNetAPI(AccountDirectory* directory);
    ~classNetAPI();
    classNetAPI(const classNetAPI&) = delete;
    classNetAPI& operator=(const classNetAPI&) = delete;

    // This computer's workgroup or domain: "0" on success, else the status as decimal text; the argument changes
    // only on success.
    QString fnGetDomainName(QString& domainName);
    // What the server says of itself; the text changes only on success.
    long GetServerComment(const QString& server, QString& comment);
    // "Wks", "Wks/Srv", "BDC" or "PDC"; the text is unchanged on failure or when no bit matches.
    long GetServerType(QString& server, QString& serverType);
    // "V 6.1": the major and minor version of the server's system. "0" on success, else the status as decimal
    // text; the text changes only on success.
    QString GetServerVersion(const QString& server, QString& version);
    // This computer's name; the argument changes only on success.
    long fnGetLocalComputerName(QString& computerName);
    // The primary domain controller of a domain, asked of a server, two backslashes included; the result changes
    // only on success.
    long fnGetPDCName(const QString& server, const QString& domain, QString& pdcName);
    // A global group's comment; "" when the group has none or cannot be asked.
    QString GetGlobalGroupDescription(const QString& server, const QString& group);
    // Adds an account, given as "domain\name", to a local group of the server (two backslashes are put before its
    // name unless it has them).
    long AddUserToLocalGroup(const QString& server, const QString& group, const QString& account);
    // The server's type bits; 0 when it cannot be asked.
    uint32_t GetServerVal(const QString& server);
    // The names of the domain's servers whose type has a bit of the mask, from index 1 (names fill 1 to n). With
    // leaveOutSpecial, servers that are domain controllers, backup controllers, Novell servers, Windows for
    // Workgroups machines or SQL servers are left out. The mask servertype::DomainEnum lists the domains (no
    // domain is passed).
    long fnNetServerEnum(const QString& domain, uint32_t typeMask, QStringList& servers, bool leaveOutSpecial);

    // With an empty user name, the server's groups; with a user name, the groups that have that account as a
    // member, in one call (netstatus::UserNotFound when the server or domain has no such account). A group whose
    // name holds a NUL character cannot be asked for its members (the name would end at the NUL): it is left out
    // of the list and kept in passedOver().
    long fnGlobalGroupEnum(const QString& server, const QString& userName, QStringList& groups);
    long fnLocalGroupEnum(const QString& server, const QString& userName, QStringList& groups);
    // The server's groups: the same as an empty user name.
    long fnGlobalGroupEnum(const QString& server, QStringList& groups) {
        return fnGlobalGroupEnum(server, QString(), groups);
    }
    long fnLocalGroupEnum(const QString& server, QStringList& groups) {
        return fnLocalGroupEnum(server, QString(), groups);
    }
    // The full names of the groups the enumerations left out, in the order met.
    const QStringList& passedOver() const { return passedOver_; }
    // Members, each name once; for local groups only user accounts.
    long fnGlobalGroupUsersEnum(const QString& server, const QString& group, QStringList& users);
    long fnLocalGroupUsersEnum(const QString& server, const QString& group, QStringList& users);

    // The class's own helpers. 31 characters "0" or "1", one for each power of two from 2^30 down to 1: "1" (and
    // the number reduced to its remainder by that power) when the whole quotient is 1. A negative number gives
    // only "0"s.
    static QString DecimalToBinaryString(int32_t number);
    // Every bit of the mask is set in the value.
    static constexpr bool IsBitSet(uint32_t value, uint32_t mask) { return (value & mask) == mask; }

private:
    AccountDirectory& directory();
    // The workstation record's computer or domain name, and the server's comment or version text, each written
    // only on success; the status of the call.
    long workstationName(const char* tag, bool domainName, QString& name);
    long serverDescription(const char* tag, const QString& server, QString* comment, QString* version);
    AccountDirectory* dir_;
    QStringList passedOver_;
};

} // namespace tv
