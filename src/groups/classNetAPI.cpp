/*
 * Puts the platform's account directory behind calls that return a status and fill the caller's
 * variables or lists. Each query runs inside a Trace block with its result preset, so a call that
 * ends before the directory answers returns NotSupported, an empty text or 0. Texts from the
 * directory are cut at their first null character on the way out. Lists go through fillList, which
 * gives them the layout that GroupSync.cpp reads, with names from index 1. The object holds a
 * directory session open from construction to destruction.
 */
#include "groups/classNetAPI.h"
#include "core/Trace.h"
#include "platform/Platform.h"

#include <QSet>
#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace tv {

namespace {

// A name's text ends at its first null character, as in the directory's wide strings.
QString nameText(const QString& s) {
    const qsizetype nul = s.indexOf(QChar(u'\0'));
    return nul < 0 ? s : s.left(nul);
}

// Servers that a server list can leave out: domain controllers, backup controllers, Novell servers, Windows for
// Workgroups machines and SQL servers.
constexpr uint32_t kSpecialServers[] = {servertype::DomainController, servertype::BackupDomainController,
                                        servertype::Novell, servertype::WindowsForWorkgroups, servertype::SqlServer};

// Entry 0 is never a name, and entry 1 is there so that a caller may read the first name's place
// even when there is none.
QStringList emptyList() {
    return QStringList{QString(), QString()};
}

// Adds the two backslashes without looking for them, so the name must come without;
// AddUserToLocalGroup tests for them first.
QString localServer(const QString& server) {
    return QStringLiteral("\\\\") + server;
}

// Names from index 1; with dropSpare the trailing empty entry goes, so that names fill 1 to n.
void fillList(QStringList& list, const QStringList& names, bool unique, bool dropSpare) {
    // The list always ends in one blank entry, and next is its index. The names "a" and "b" give
    // blank, a, b, blank; dropSpare then leaves blank, a, b.
    list = emptyList();
    qsizetype next = 1;
    QSet<QString> seen;
    for (const QString& raw : names) {
        const QString name = nameText(raw);
        // Tested after the cut: a name that begins with a null character is empty by now and is
        // left out.
        if (name.isEmpty())
            continue;
        // Compared exactly and after the cut, so names that differ only behind a null character
        // count as one.
        if (unique) {
            if (seen.contains(name))
                continue;
            seen.insert(name);
        }
        list[next++] = name;
        list.append(QString());
    }
    // Without any names this leaves entry 0 alone, so a loop from 1 to size() does not run.
    if (dropSpare && list.size() > 1)
        list.removeLast();
}

} // namespace

// The pointer is only borrowed; the platform keeps ownership, and the directory must outlive this
// object because the destructor still uses it.
classNetAPI::classNetAPI() : classNetAPI(platform().accounts.get()) {}
// A null directory is accepted here; it shows only at the first query, when directory() throws.
classNetAPI::classNetAPI(AccountDirectory* directory) : dir_(directory) {
    if (dir_)
        dir_->beginSession();
}
classNetAPI::~classNetAPI() {
    if (dir_)
        dir_->endSession();
}

// Called only from inside the traced blocks, so its exception arises there and the preset results
// remain as they are.
AccountDirectory& classNetAPI::directory() {
    if (!dir_)
        throw std::logic_error("No account directory is installed.");
    return *dir_;
}

// The directory returns both names in one call, and domainName picks the one to hand out. On
// failure, name keeps the caller's value.
long classNetAPI::workstationName(const char* tag, bool domainName, QString& name) {
    Trace t(QString::fromLatin1(tag));
    long status = netstatus::NotSupported;
    t.run([&] {
        QString computer, domain;
        status = directory().workstationInfo(computer, domain);
        if (status == netstatus::Success)
            name = nameText(domainName ? domain : computer);
    });
    return status;
}

// Either pointer may be null, and each public caller asks for just one of the two texts. Neither
// is written unless the directory reports success.
long classNetAPI::serverDescription(const char* tag, const QString& server, QString* comment, QString* version) {
    Trace t(QString::fromLatin1(tag));
    long status = netstatus::NotSupported;
    t.run([&] {
        QString text;
        int major = 0, minor = 0;
        status = directory().serverDescription(server, text, major, minor);
        if (status != netstatus::Success)
            return;
        if (comment)
            *comment = nameText(text);
        // Major 4 and minor 0 give "V 4.0".
        if (version)
            *version = QStringLiteral("V %1.%2").arg(major).arg(minor);
    });
    return status;
}

// The status is returned as decimal text, not as a number; the name itself comes back through the
// parameter.
QString classNetAPI::fnGetDomainName(QString& domainName) {
    return QString::number(workstationName("CNA:1", true, domainName));
}

long classNetAPI::GetServerComment(const QString& server, QString& comment) {
    return serverDescription("CNA:2", server, &comment, nullptr);
}

// serverType is written only on success and only when one of the four bits is set. BuildGroupArray
// relies on this: it passes an empty string, which then stays empty.
long classNetAPI::GetServerType(QString& server, QString& serverType) {
    Trace t(QStringLiteral("CNA:3:"));
    long status = netstatus::NotSupported;
    t.run([&] {
        uint32_t bits = 0;
        status = directory().serverType(server, bits);
        if (status != netstatus::Success)
            return;
        // Later matches write over earlier ones: a controller has the workstation and server bits too.
        if (IsBitSet(bits, servertype::Workstation))
            serverType = QStringLiteral("Wks");
        // With the workstation, server and domain controller bits all set, the text goes from
        // "Wks" to "Wks/Srv" to "PDC", so the order of these tests decides the result.
        if (IsBitSet(bits, servertype::ServerNT))
            serverType = QStringLiteral("Wks/Srv");
        if (IsBitSet(bits, servertype::BackupDomainController))
            serverType = QStringLiteral("BDC");
        if (IsBitSet(bits, servertype::DomainController))
            serverType = QStringLiteral("PDC");
        t.set(QStringLiteral("CNA:3.59"));
    });
    return status;
}

QString classNetAPI::GetServerVersion(const QString& server, QString& version) {
    return QString::number(serverDescription("CNA:4", server, nullptr, &version));
}

long classNetAPI::fnGetLocalComputerName(QString& computerName) {
    return workstationName("CNA:5", false, computerName);
}

// pdcName is changed only on success.
long classNetAPI::fnGetPDCName(const QString& server, const QString& domain, QString& pdcName) {
    Trace t(QStringLiteral("CNA:6"));
    long status = netstatus::NotSupported;
    t.run([&] {
        QString name;
        status = directory().domainControllerName(server, domain, name);
        if (status == netstatus::Success)
            pdcName = nameText(name);
    });
    return status;
}

// An empty result stands both for a group without a comment and for a failed query; the status is
// not passed on.
QString classNetAPI::GetGlobalGroupDescription(const QString& server, const QString& group) {
    Trace t(QStringLiteral("CNA:8:"));
    QString description;
    t.run([&] {
        QString comment;
        if (directory().globalGroupComment(server, group, comment) == netstatus::Success)
            description = nameText(comment);
    });
    return description;
}

long classNetAPI::AddUserToLocalGroup(const QString& server, const QString& group, const QString& account) {
    Trace t(QStringLiteral("CNA:9"));
    long status = netstatus::NotSupported;
    t.run([&] {
        // "SRV1" becomes "\\SRV1", while a name that already starts with the two backslashes is
        // used as it is.
        const QString target = server.startsWith(QStringLiteral("\\\\")) ? server : localServer(server);
        status = directory().addLocalGroupMember(target, group, account);
    });
    return status;
}

// Returns the raw type bits; 0 also stands for a failed query.
uint32_t classNetAPI::GetServerVal(const QString& server) {
    Trace t(QStringLiteral("CNA:10"));
    uint32_t value = 0;
    t.run([&] {
        uint32_t bits = 0;
        if (directory().serverType(server, bits) == netstatus::Success)
            value = bits;
    });
    return value;
}

long classNetAPI::fnNetServerEnum(const QString& domain, uint32_t typeMask, QStringList& servers,
                                  bool leaveOutSpecial) {
    Trace t(QStringLiteral("CNA:13"));
    long status = netstatus::NotSupported;
    // Reset before the query, so a failure leaves two blank entries and not the caller's old list.
    servers = emptyList();
    t.run([&] {
        std::vector<ServerEntry> entries;
        // The domain is dropped only when the mask equals DomainEnum exactly; with further bits
        // set it is passed on.
        status = directory().servers(typeMask == servertype::DomainEnum ? QString() : domain, typeMask, entries);
        if (status != netstatus::Success)
            return;
        QStringList names;
        for (const ServerEntry& e : entries) {
            // One matching bit is enough to leave the server out, whatever other bits it has.
            if (leaveOutSpecial && std::any_of(std::begin(kSpecialServers), std::end(kSpecialServers),
                                               [&](uint32_t bit) { return IsBitSet(e.type, bit); }))
                continue;
            names << e.name;
        }
        fillList(servers, names, false, true);
    });
    return status;
}

// Writes 31 digits, from bit 30 down to bit 0. For 5 the first 28 are 0; then 5 / 4 gives 1 and
// leaves 1, 1 / 2 gives 0, and 1 / 1 gives 1, so the text ends in 101. A negative number never
// yields a quotient of 1 and comes out as 31 zeros.
QString classNetAPI::DecimalToBinaryString(int32_t number) {
    QString bits;
    bits.reserve(31);
    for (int p = 30; p >= 0; --p) {
        const int32_t power = int32_t(1) << p;
        if (number / power == 1) {
            bits += QLatin1Char('1');
            number %= power;
        } else {
            bits += QLatin1Char('0');
        }
    }
    return bits;
}

namespace {

// The common shape of the four list calls: an empty list, the directory's answer, and on success the list in the
// form the callers read (users without duplicates, groups as given).
template <class Fetch>
long enumerate(const char* tag, QStringList& out, bool users, Fetch&& fetch, QStringList* passedOver = nullptr) {
    Trace t(QString::fromLatin1(tag));
    long status = netstatus::NotSupported;
    out = emptyList();
    t.run([&] {
        QStringList names;
        status = fetch(names);
        if (status != netstatus::Success)
            return;
        // Must happen before fillList, which would cut such a name at the null character and let
        // it pass for another, shorter group name.
        if (passedOver)
            names.removeIf([&](const QString& name) {
                if (!name.contains(QChar(u'\0')))
                    return false;
                // Appended in full and never cleared here, so the names add up over several calls.
                passedOver->append(name);
                return true;
            });
        // Users lose duplicates and keep the blank entry at the end; groups keep duplicates and
        // lose that entry.
        fillList(out, names, users, !users);
    });
    return status;
}

} // namespace

long classNetAPI::fnGlobalGroupEnum(const QString& server, const QString& userName, QStringList& groups) {
    return enumerate(
        "CNA:7", groups, false,
        [&](QStringList& n) {
            // Without a user name all groups of the server are listed, otherwise only those the
            // user belongs to.
            return userName.isEmpty() ? directory().globalGroups(server, n)
                                      : directory().userGlobalGroups(server, userName, n);
        },
        &passedOver_);
}

long classNetAPI::fnLocalGroupEnum(const QString& server, const QString& userName, QStringList& groups) {
    return enumerate(
        "CNA:15", groups, false,
        [&](QStringList& n) {
            // The local calls add the backslashes to the server name, whereas the global ones pass
            // it on as given.
            return userName.isEmpty() ? directory().localGroups(localServer(server), n)
                                      : directory().userLocalGroups(localServer(server), userName, n);
        },
        &passedOver_);
}

// No list of passed-over names is given, so a member name with a null character is cut there and
// kept.
long classNetAPI::fnGlobalGroupUsersEnum(const QString& server, const QString& group, QStringList& users) {
    return enumerate("CNA:14", users, true,
                     [&](QStringList& n) { return directory().globalGroupMembers(server, group, n); });
}

long classNetAPI::fnLocalGroupUsersEnum(const QString& server, const QString& group, QStringList& users) {
    return enumerate("CNA:16", users, true, [&](QStringList& n) {
        std::vector<GroupMember> members;
        const long status = directory().localGroupMembers(localServer(server), group, members);
        // Domain groups and well-known accounts among the members are not print users.
        for (const GroupMember& m : members)
            if (m.type == AccountType::User)
                n << m.name;
        // On a failing status, enumerate ignores whatever names were collected in n.
        return status;
    });
}

} // namespace tv
