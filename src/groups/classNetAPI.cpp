#include "groups/classNetAPI.h"
#include "core/Trace.h"
#include "platform/Platform.h"

#include <QSet>
#include <stdexcept>

namespace tv {

namespace {

// A name's text ends at its first null character, as in the directory's wide strings.
QString nameText(const QString& s) {
    const qsizetype nul = s.indexOf(QChar(u'\0'));
    return nul < 0 ? s : s.left(nul);
}

QStringList emptyList() {
    return QStringList{QString(), QString()};
}

QString localServer(const QString& server) {
    return QStringLiteral("\\\\") + server;
}

// Names from index 1; with dropSpare the trailing empty entry goes, so that names fill 1 to n.
void fillList(QStringList& list, const QStringList& names, bool unique, bool dropSpare) {
    list = emptyList();
    qsizetype next = 1;
    QSet<QString> seen;
    for (const QString& raw : names) {
        const QString name = nameText(raw);
        if (name.isEmpty())
            continue;
        if (unique) {
            if (seen.contains(name))
                continue;
            seen.insert(name);
        }
        list[next++] = name;
        list.append(QString());
    }
    if (dropSpare && list.size() > 1)
        list.removeLast();
}

} // namespace

classNetAPI::classNetAPI() : classNetAPI(platform().accounts.get()) {}
classNetAPI::classNetAPI(AccountDirectory* directory) : dir_(directory) {
    if (dir_)
        dir_->beginSession();
}
classNetAPI::~classNetAPI() {
    if (dir_)
        dir_->endSession();
}

AccountDirectory& classNetAPI::directory() {
    if (!dir_)
        throw std::logic_error("No account directory is installed.");
    return *dir_;
}

long classNetAPI::GetServerType(QString& server, QString& serverType) {
    Trace t(QStringLiteral("CNA:3:"));
    long status = netstatus::NotSupported;
    t.run([&] {
        uint32_t bits = 0;
        status = directory().serverType(server, bits);
        if (status != netstatus::Success)
            return;
        // Later matches write over earlier ones: a controller has the workstation and server bits too.
        auto isSet = [&](uint32_t mask) { return (bits & mask) == mask; };
        if (isSet(servertype::Workstation))
            serverType = QStringLiteral("Wks");
        if (isSet(servertype::ServerNT))
            serverType = QStringLiteral("Wks/Srv");
        if (isSet(servertype::BackupDomainController))
            serverType = QStringLiteral("BDC");
        if (isSet(servertype::DomainController))
            serverType = QStringLiteral("PDC");
        t.set(QStringLiteral("CNA:3.59"));
    });
    return status;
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
        if (passedOver)
            names.removeIf([&](const QString& name) {
                if (!name.contains(QChar(u'\0')))
                    return false;
                passedOver->append(name);
                return true;
            });
        fillList(out, names, users, !users);
    });
    return status;
}

} // namespace

long classNetAPI::fnGlobalGroupEnum(const QString& server, QStringList& groups) {
    return enumerate(
        "CNA:7", groups, false, [&](QStringList& n) { return directory().globalGroups(server, n); }, &passedOver_);
}

long classNetAPI::fnLocalGroupEnum(const QString& server, QStringList& groups) {
    return enumerate(
        "CNA:15", groups, false, [&](QStringList& n) { return directory().localGroups(localServer(server), n); },
        &passedOver_);
}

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
        return status;
    });
}

} // namespace tv
