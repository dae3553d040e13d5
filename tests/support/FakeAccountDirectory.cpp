/*
 * Answers account and server queries from lists held in memory. Each query first adds a line to
 * calls, then asks failing for a status to return in place of an answer, and only then reads the
 * lists. The groups that addLocal and addGlobal put in are what the group queries search, and
 * addLocalGroupMember changes them while the code under test runs.
 */
#include "support/FakeAccountDirectory.h"

#include <algorithm>

namespace tv {

// Every member is entered as a User. A group name given twice makes two entries: the listings show
// both, while lookups by group name stop at the first.
void FakeAccountDirectory::addLocal(const QString& group, const QStringList& users) {
    std::vector<GroupMember> members;
    for (const QString& u : users)
        members.push_back(GroupMember{u, AccountType::User});
    localGroupList.emplace_back(group, members);
}

void FakeAccountDirectory::addGlobal(const QString& group, const QStringList& users) {
    globalGroupList.emplace_back(group, users);
}

long FakeAccountDirectory::workstationInfo(QString& c, QString& d) {
    // Logged before the failure check, so a call that fails still appears in calls. The outputs
    // are set only after that check, so a failure leaves the caller's values as they were.
    calls << QStringLiteral("workstation");
    if (long s = failing(Call::Workstation))
        return s;
    c = computer;
    d = domain;
    return netstatus::Success;
}

long FakeAccountDirectory::domainControllerName(const QString& server, const QString& dom, QString& out) {
    calls << QStringLiteral("controller ") + server + QLatin1Char(' ') + dom;
    if (long s = failing(Call::Controller))
        return s;
    // An empty controller plays a domain whose controller cannot be found, without a failure
    // having to be set up.
    if (controller.isEmpty())
        return netstatus::DCNotFound;
    out = controller;
    return netstatus::Success;
}

long FakeAccountDirectory::serverType(const QString& server, uint32_t& bits) {
    calls << QStringLiteral("serverType ") + server;
    if (long s = failing(Call::ServerType))
        return s;
    // The server name goes into the log but does not choose the answer: one set of type bits
    // serves every server asked about.
    bits = typeBits;
    return netstatus::Success;
}

long FakeAccountDirectory::serverDescription(const QString& server, QString& c, int& major, int& minor) {
    calls << QStringLiteral("serverDescription ") + server;
    if (long s = failing(Call::ServerDescription))
        return s;
    c = comment;
    major = versionMajor;
    minor = versionMinor;
    return netstatus::Success;
}

long FakeAccountDirectory::servers(const QString& dom, uint32_t typeMask, std::vector<ServerEntry>& list) {
    // The mask is logged in hexadecimal without a prefix, so 0x18 reads as 18.
    calls << QStringLiteral("servers %1 %2").arg(dom).arg(typeMask, 0, 16);
    if (long s = failing(Call::Servers))
        return s;
    list.clear();
    // Only a mask exactly equal to DomainEnum asks for domains, and the answer is the single
    // configured domain. DomainEnum combined with other bits falls through to the filter below.
    if (typeMask == servertype::DomainEnum) {
        list.push_back(ServerEntry{domain, servertype::DomainEnum});
        return netstatus::Success;
    }
    // One shared bit is enough: mask 0x18 takes an entry of type 0x10. When nothing matches, the
    // result is an empty list with Success.
    for (const ServerEntry& e : serverList)
        if (e.type & typeMask)
            list.push_back(e);
    return netstatus::Success;
}

long FakeAccountDirectory::globalGroups(const QString& server, QStringList& names) {
    calls << QStringLiteral("globalGroups ") + server;
    if (long s = failing(Call::GlobalGroups))
        return s;
    names.clear();
    for (const auto& g : globalGroupList)
        names << g.first;
    return netstatus::Success;
}

long FakeAccountDirectory::globalGroupMembers(const QString& server, const QString& group, QStringList& names) {
    calls << QStringLiteral("globalMembers ") + server + QLatin1Char(' ') + group;
    if (long s = failing(Call::GlobalMembers))
        return s;
    // The first group of that name replaces the caller's list whole. For an unknown group the list
    // stays untouched.
    for (const auto& g : globalGroupList)
        if (g.first == group) {
            names = g.second;
            return netstatus::Success;
        }
    return netstatus::GroupNotFound;
}

long FakeAccountDirectory::userGlobalGroups(const QString& server, const QString& user, QStringList& names) {
    calls << QStringLiteral("userGlobalGroups ") + server + QLatin1Char(' ') + user;
    // Uses the same Call as globalGroups, so a failure set for that kind concerns both queries.
    if (long s = failing(Call::GlobalGroups))
        return s;
    names.clear();
    for (const auto& g : globalGroupList)
        if (g.second.contains(user))
            names << g.first;
    // No groups can mean two things: a user listed in accounts gets Success with an empty list,
    // anyone else UserNotFound. A user found in a group needs no entry in accounts.
    return names.isEmpty() && !accounts.contains(user) ? netstatus::UserNotFound : netstatus::Success;
}

long FakeAccountDirectory::globalGroupComment(const QString& server, const QString& group, QString& c) {
    calls << QStringLiteral("groupComment ") + server + QLatin1Char(' ') + group;
    if (long s = failing(Call::GroupComment))
        return s;
    for (const auto& g : globalGroupList)
        if (g.first == group) {
            // A group with no comment set still succeeds, with an empty text; GroupNotFound is
            // kept for groups that are not in the list.
            c = groupComments.value(group);
            return netstatus::Success;
        }
    return netstatus::GroupNotFound;
}

long FakeAccountDirectory::localGroups(const QString& server, QStringList& names) {
    calls << QStringLiteral("localGroups ") + server;
    if (long s = failing(Call::LocalGroups))
        return s;
    names.clear();
    for (const auto& g : localGroupList)
        names << g.first;
    return netstatus::Success;
}

long FakeAccountDirectory::localGroupMembers(const QString& server, const QString& group,
                                             std::vector<GroupMember>& members) {
    calls << QStringLiteral("localMembers ") + server + QLatin1Char(' ') + group;
    if (long s = failing(Call::LocalMembers))
        return s;
    // Members come back with their account type, unlike the plain names of globalGroupMembers.
    for (const auto& g : localGroupList)
        if (g.first == group) {
            members = g.second;
            return netstatus::Success;
        }
    return netstatus::GroupNotFound;
}

long FakeAccountDirectory::userLocalGroups(const QString& server, const QString& user, QStringList& names) {
    calls << QStringLiteral("userLocalGroups ") + server + QLatin1Char(' ') + user;
    if (long s = failing(Call::LocalGroups))
        return s;
    names.clear();
    // The name must equal the stored member name in full, so a member stored with a domain in
    // front is not found by the bare user name.
    for (const auto& g : localGroupList)
        if (std::any_of(g.second.begin(), g.second.end(), [&](const GroupMember& m) { return m.name == user; }))
            names << g.first;
    return names.isEmpty() && !accounts.contains(user) ? netstatus::UserNotFound : netstatus::Success;
}

// Changes the stored group, so later calls to localGroupMembers and userLocalGroups see the new
// member. The name is kept exactly as given, and adding it twice succeeds and leaves two entries.
long FakeAccountDirectory::addLocalGroupMember(const QString& server, const QString& group,
                                               const QString& domainAndName) {
    calls << QStringLiteral("addMember ") + server + QLatin1Char(' ') + group + QLatin1Char(' ') + domainAndName;
    if (long s = failing(Call::AddMember))
        return s;
    for (auto& g : localGroupList)
        if (g.first == group) {
            g.second.push_back(GroupMember{domainAndName, AccountType::User});
            return netstatus::Success;
        }
    return netstatus::GroupNotFound;
}

} // namespace tv
