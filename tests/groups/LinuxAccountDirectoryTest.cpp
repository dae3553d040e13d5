#include "GroupsFixture.h"
#include "groups/GroupSync.h"
#include "groups/classNetAPI.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>

namespace tv::grouptest {
namespace {

using namespace servertype;

class DirectoryFileTest : public GroupsTest {
protected:
    LinuxAccountDirectory* dir = nullptr;
    void SetUp() override {
        GroupsTest::SetUp();
        dir = useLinuxDirectory();
    }
    QString write(const QString& name, const QByteArray& content) {
        const QString path = env.root() + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        return path;
    }
};

// The kernel's version as the machine states it: "V 6.1" for "6.1.0-18-amd64".
QString KernelVersionText() {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)")).match(QSysInfo::kernelVersion());
    EXPECT_TRUE(m.hasMatch()) << QSysInfo::kernelVersion().toStdString();
    return QStringLiteral("V %1.%2").arg(m.captured(1).toInt()).arg(m.captured(2).toInt());
}

TEST_F(DirectoryFileTest, APlainMachineHasNoDomain) {
    const QString machineInfo = write(QStringLiteral("machine-info"), "# set by hostnamectl\nICON_NAME=computer\n"
                                                                      "PRETTY_HOSTNAME=\"Print server, 2nd floor\"\n");
    dir = useLinuxDirectory(QStringLiteral("/etc/login.defs"), machineInfo);
    {
        classNetAPI api;
        QString computer, domain, pdc;
        EXPECT_EQ(api.fnGetLocalComputerName(computer), 0);
        EXPECT_EQ(computer, dir->computerName());
        EXPECT_EQ(api.fnGetDomainName(domain), QStringLiteral("0"));
        EXPECT_EQ(domain, QStringLiteral("WORKGROUP"));
        EXPECT_EQ(api.fnGetPDCName(MachineName, domain, pdc), netstatus::DCNotFound);
        EXPECT_TRUE(pdc.isEmpty());

        QString server = MachineName, type, text;
        EXPECT_EQ(api.GetServerType(server, type), 0);
        EXPECT_EQ(type, QStringLiteral("Wks/Srv"));
        EXPECT_EQ(api.GetServerVal(QString()), Workstation | Server | ServerNT);
        EXPECT_EQ(api.GetServerComment(MachineName, text), 0);
        EXPECT_EQ(text, QStringLiteral("Print server, 2nd floor"));
        EXPECT_EQ(api.GetServerVersion(QString(), text), QStringLiteral("0"));
        EXPECT_EQ(text, KernelVersionText());
        EXPECT_EQ(api.GetServerComment(QStringLiteral("\\\\ELSEWHERE"), text), netstatus::BadNetPath);
        EXPECT_EQ(api.GetServerVal(QStringLiteral("ELSEWHERE")), 0u);

        // The workgroup's server list is this computer; it is the only domain.
        QStringList list;
        EXPECT_EQ(api.fnNetServerEnum(QString(), All, list, true), 0);
        EXPECT_EQ(quoted(list), quoted({QString(), MachineName}));
        EXPECT_EQ(api.fnNetServerEnum(QStringLiteral("workgroup"), DomainController, list, false), 0);
        EXPECT_EQ(quoted(list), quoted({""}));
        EXPECT_EQ(api.fnNetServerEnum(QStringLiteral("CORP"), All, list, false), netstatus::NoServerList);
        EXPECT_EQ(api.fnNetServerEnum(QStringLiteral("CORP"), DomainEnum, list, false), 0);
        EXPECT_EQ(quoted(list), quoted({"", "WORKGROUP"}));
        EXPECT_EQ(api.fnGlobalGroupEnum(QStringLiteral("\\\\DC1"), list), netstatus::BadNetPath);
        EXPECT_EQ(api.GetGlobalGroupDescription(QStringLiteral("\\\\DC1"), QStringLiteral("Staff")), QString());
    }

    // Without a pretty host name the machine has no comment.
    dir = useLinuxDirectory(QStringLiteral("/etc/login.defs"), env.root() + QStringLiteral("no-machine-info"));
    QString text = QStringLiteral("before");
    EXPECT_EQ(classNetAPI().GetServerComment(QString(), text), 0);
    EXPECT_EQ(text, QString());
}

TEST_F(DirectoryFileTest, TheDirectoryFileStandsInForADomain) {
    setDirectoryFile(write(QStringLiteral("corp.json"), R"({
        "domain": "CORP", "controller": "\\\\DC1",
        "groups": [ {"name": "Domain Users", "members": ["ann", "bob", "ann"], "description": "Every account"},
                    {"name": "Printing"} ],
        "servers": ["PRINT2", "\\\\files"] })"));
    QString domain, pdc, server = MachineName;
    QString type;
    {
        classNetAPI api;
        EXPECT_EQ(api.fnGetDomainName(domain), QStringLiteral("0"));
        EXPECT_EQ(domain, QStringLiteral("CORP"));
        EXPECT_EQ(api.fnGetPDCName(server, domain, pdc), 0);
        EXPECT_EQ(pdc, QStringLiteral("\\\\DC1"));
        QString untouched;
        EXPECT_EQ(api.fnGetPDCName(server, QStringLiteral("OTHER"), untouched), netstatus::DCNotFound);
        EXPECT_TRUE(untouched.isEmpty());

        QStringList list;
        EXPECT_EQ(api.fnGlobalGroupEnum(pdc, list), 0);
        EXPECT_EQ(quoted(list), quoted({"", "Domain Users", "Printing"}));
        EXPECT_EQ(api.fnGlobalGroupUsersEnum(pdc, QStringLiteral("domain users"), list), 0);
        EXPECT_EQ(quoted(list), quoted({"", "ann", "bob", ""}));
        EXPECT_EQ(api.fnGlobalGroupUsersEnum(pdc, QStringLiteral("Printing"), list), 0);
        EXPECT_EQ(quoted(list), quoted({"", ""}));
        EXPECT_EQ(api.fnGlobalGroupUsersEnum(pdc, QStringLiteral("Gone"), list), netstatus::GroupNotFound);
        EXPECT_EQ(api.fnGlobalGroupEnum(QStringLiteral("\\\\DC2"), list), netstatus::BadNetPath);
        EXPECT_EQ(api.GetGlobalGroupDescription(pdc, QStringLiteral("DOMAIN USERS")), QStringLiteral("Every account"));
        EXPECT_EQ(api.GetGlobalGroupDescription(pdc, QStringLiteral("Printing")), QString());
        EXPECT_EQ(api.GetGlobalGroupDescription(QStringLiteral("\\\\DC2"), QStringLiteral("Printing")), QString());

        EXPECT_EQ(api.GetServerType(server, type), 0);
        EXPECT_EQ(type, QStringLiteral("Wks/Srv"));
        for (const char* name : {"DC1", "PRINT2", "FILES"}) {
            QString other = QLatin1String(name), text;
            type.clear();
            EXPECT_EQ(api.GetServerType(other, type), 0) << name;
            EXPECT_EQ(type, QLatin1String(name == QLatin1String("DC1") ? "PDC" : "Wks/Srv")) << name;
            // The file names them, but cannot speak for them.
            EXPECT_EQ(api.GetServerComment(other, text), netstatus::BadNetPath) << name;
        }

        // The domain's servers: this computer, the controller and the listed ones.
        const struct {
            const char* domain;
            uint32_t mask;
            bool leaveOut;
            long status;
            QStringList expected;
        } lists[] = {
            {"", All, false, 0, {"", MachineName, "DC1", "PRINT2", "files"}},
            {"corp", All, true, 0, {"", MachineName, "PRINT2", "files"}},
            {"CORP", DomainController, false, 0, {"", "DC1"}},
            {"WORKGROUP", All, false, netstatus::NoServerList, {"", ""}},
            {"", DomainEnum, false, 0, {"", "CORP"}},
        };
        for (const auto& l : lists) {
            EXPECT_EQ(api.fnNetServerEnum(QLatin1String(l.domain), l.mask, list, l.leaveOut), l.status)
                << l.domain << " " << std::hex << l.mask;
            EXPECT_EQ(quoted(list), quoted(l.expected)) << l.domain << " " << std::hex << l.mask;
        }
    }

    // Named as the controller, this computer is the domain's primary controller. (A task's object keeps the
    // directory it read; the next task reads the new one.)
    setDirectoryFile(
        write(QStringLiteral("own.json"),
              QStringLiteral(R"({"domain": "CORP", "controller": "%1", "groups": []})").arg(MachineName).toUtf8()));
    type.clear();
    classNetAPI nextTask;
    EXPECT_EQ(nextTask.GetServerType(server, type), 0);
    EXPECT_EQ(type, QStringLiteral("PDC"));
    QStringList list;
    EXPECT_EQ(nextTask.fnNetServerEnum(QString(), All, list, true), 0);
    EXPECT_EQ(quoted(list), quoted({""}));
    EXPECT_EQ(nextTask.fnNetServerEnum(QString(), All, list, false), 0);
    EXPECT_EQ(quoted(list), quoted({QString(), MachineName}));
    EXPECT_TRUE(env.eventLog().entries.empty()) << lines(env.eventLog().texts());
}

// An account's global groups in one call: the directory file's groups that list it (names ignore case). The file
// knows an account only through its groups, so a name that none lists is not found. Without a usable file, or
// asked of another server, the call answers as the listing of the domain's groups does.
TEST_F(DirectoryFileTest, AnAccountsDirectoryGroupsInOneCall) {
    setDirectoryFile(write(QStringLiteral("corp.json"), R"({"domain": "CORP", "controller": "DC1",
        "groups": [ {"name": "Domain Users", "members": ["ann", "bob"]},
                    {"name": "Sales\u0000Secret", "members": ["eve"]},
                    {"name": "Printing", "members": ["bob", "Ann"]},
                    {"name": "Empty"} ] })"));
    const QString pdc = QStringLiteral("\\\\DC1");
    const struct {
        const char* user;
        long status;
        QStringList expected;
    } cases[] = {
        {"ann", 0, {"", "Domain Users", "Printing"}},
        {"BOB", 0, {"", "Domain Users", "Printing"}},
        {"eve", 0, {""}}, // her one group's name cannot be asked for: passed over
        {"carol", netstatus::UserNotFound, {"", ""}},
    };
    {
        classNetAPI api;
        for (const auto& c : cases) {
            QStringList list{QStringLiteral("old")};
            EXPECT_EQ(api.fnGlobalGroupEnum(pdc, QLatin1String(c.user), list), c.status) << c.user;
            EXPECT_EQ(quoted(list), quoted(c.expected)) << c.user;
        }
        EXPECT_EQ(api.passedOver(), QStringList{QString::fromUtf16(u"Sales\0Secret", 12)});
    }

    const struct {
        const char* file; // nullptr: none named
        const char* server;
        long status;
    } unreachable[] = {
        {"corp.json", "\\\\DC2", netstatus::BadNetPath},
        {nullptr, "\\\\DC1", netstatus::BadNetPath},
        {"missing.json", "\\\\DC1", netstatus::RpcServerUnavailable},
    };
    for (const auto& u : unreachable) {
        setDirectoryFile(u.file ? env.root() + QLatin1String(u.file) : QString());
        classNetAPI task;
        QStringList all, ann{QStringLiteral("old")};
        EXPECT_EQ(task.fnGlobalGroupEnum(QLatin1String(u.server), QString(), all), u.status) << u.server;
        EXPECT_EQ(task.fnGlobalGroupEnum(QLatin1String(u.server), QStringLiteral("ann"), ann), u.status) << u.server;
        EXPECT_EQ(quoted(ann), quoted({"", ""}));
    }
}

TEST_F(DirectoryFileTest, AFileThatCannotBeUsedIsAnUnreachableDomainAndIsLoggedOnce) {
    const struct {
        const char* content;
        const char* reason;
    } cases[] = {
        {nullptr, "cannot be opened"},
        {"{ not json", "not valid JSON"},
        {R"(["CORP"])", "does not hold an object"},
        {R"({"controller": "DC1", "groups": []})", "\"domain\""},
        {R"({"domain": "CORP", "controller": "\\\\", "groups": []})", "\"controller\""},
        {R"({"domain": "CORP", "controller": "DC1", "groups": {}})", "\"groups\" must be a list"},
        {R"({"domain": "CORP", "controller": "DC1", "groups": [{"members": []}]})", "group 1 needs"},
        {R"({"domain": "CORP", "controller": "DC1", "groups": [{"name": "A"}, {"name": "a"}]})", "listed twice"},
        {R"({"domain": "CORP", "controller": "DC1", "groups": [{"name": "A", "members": [1]}]})", "not a text"},
        {R"({"domain": "CORP", "controller": "DC1", "groups": [{"name": "A", "description": 2}]})", "\"description\""},
        {R"({"domain": "CORP", "controller": "DC1", "groups": [], "servers": "PRINT2"})", "\"servers\" must be a list"},
        {R"({"domain": "CORP", "controller": "DC1", "groups": [], "servers": ["A", ""]})", "\"servers\""},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString name = QStringLiteral("bad%1.json").arg(++n);
        setDirectoryFile(c.content ? write(name, c.content) : env.root() + name);
        env.eventLog().entries.clear();
        classNetAPI api;
        QStringList list;
        EXPECT_EQ(api.fnGlobalGroupEnum(QStringLiteral("\\\\DC1"), list), netstatus::RpcServerUnavailable)
            << name.toStdString();
        EXPECT_EQ(api.fnGlobalGroupUsersEnum(QStringLiteral("\\\\DC1"), QStringLiteral("A"), list),
                  netstatus::RpcServerUnavailable);
        QString domain, pdc;
        EXPECT_EQ(api.fnGetPDCName(MachineName, domain, pdc), netstatus::DCNotFound);
        EXPECT_EQ(api.fnNetServerEnum(QStringLiteral("CORP"), All, list, false), netstatus::RpcServerUnavailable);
        ASSERT_EQ(env.eventLog().entries.size(), 1u) << name.toStdString() << ": " << lines(env.eventLog().texts());
        EXPECT_TRUE(env.eventLog().entries[0].text.contains(QLatin1String(c.reason))) << lines(env.eventLog().texts());
    }
}

TEST_F(DirectoryFileTest, ARelativeNameIsTheProgramFoldersAndAChangedFileIsReadAgain) {
    const QString path = platform().programFolder + QStringLiteral("demo.json");
    auto put = [&](const char* group) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral(R"({"domain": "CORP", "controller": "DC1", "groups": [{"name": "%1"}]})")
                    .arg(QLatin1String(group))
                    .toUtf8());
    };
    put("Accounts");
    setDirectoryFile(QStringLiteral("demo.json"));
    QStringList names;
    EXPECT_EQ(dir->globalGroups(QStringLiteral("\\\\DC1"), names), 0);
    EXPECT_EQ(quoted(names), quoted({QStringLiteral("Accounts")}));
    put("Billing department");
    EXPECT_EQ(dir->globalGroups(QStringLiteral("\\\\DC1"), names), 0);
    EXPECT_EQ(quoted(names), quoted({QStringLiteral("Billing department")}));
}

// A directory is read once for a task and freed after it: within one object's life every lookup sees the same
// file (found through a hash), and nothing stays in memory once the task is done. A file over the limit is not
// read at all and the synchronisation says so once, touching no table.
TEST_F(DirectoryFileTest, ReadOncePerTaskFreedAfterItAndRefusedOverTheLimit) {
    setDirectoryFile(write(QStringLiteral("corp.json"), R"({"domain": "CORP", "controller": "DC1",
        "groups": [ {"name": "Domain Users", "members": ["ann"]} ] })"));
    {
        classNetAPI task;
        QStringList list;
        EXPECT_EQ(task.fnGlobalGroupEnum(QStringLiteral("\\DC1"), list), 0);
        EXPECT_TRUE(dir->holdsDirectory());
        // Changed meanwhile: this task goes on with what it read.
        write(QStringLiteral("corp.json"), R"({"domain": "CORP", "controller": "DC1", "groups": []})");
        EXPECT_EQ(task.fnGlobalGroupUsersEnum(QStringLiteral("\\DC1"), QStringLiteral("DOMAIN USERS"), list), 0);
        EXPECT_EQ(quoted(list), quoted({"", "ann", ""}));
    }
    EXPECT_FALSE(dir->holdsDirectory());

    // One byte over the limit (a sparse file: nothing is written to the disk).
    const QString big = env.root() + QStringLiteral("big.json");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(f.resize(kMaxDirectoryFileBytes + 1));
    }
    setDirectoryFile(big);
    setGroupType(0);
    PDCName = QStringLiteral("\\DC1");
    MainConnection->execute(QStringLiteral("Insert into GlobalGroups (GroupName) Values ('<Global>Kept')"));
    env.prompts().expect(Answer::Ok);
    groups::SyncGroups(*MainConnection, ConsoleSession(), PDCName);
    ASSERT_EQ(env.prompts().records().size(), 1u);
    EXPECT_EQ(env.prompts().last().text, QStringLiteral("Global Groups cannot be obtained. The directory file is "
                                                        "larger than 64 MiB and was not read."));
    EXPECT_EQ(groupRows(), QStringList({QStringLiteral("<Global>Kept")}));
    const QStringList logged = env.eventLog().texts();
    EXPECT_EQ(logged.filter(QStringLiteral("larger than 64 MiB")).size(), 1) << lines(logged);
    EXPECT_FALSE(dir->holdsDirectory());
}

// A group name with a NUL character cannot be asked for (the name ends at the NUL): that group is passed over
// with one message naming it, and every other group is synchronised.
TEST_F(DirectoryFileTest, AGroupNameWithANulIsPassedOverAndTheRestIsSynchronised) {
    setDirectoryFile(write(QStringLiteral("corp.json"), R"({"domain": "CORP", "controller": "DC1",
        "groups": [ {"name": "Sales\u0000Secret", "members": ["eve"]},
                    {"name": "Accounts", "members": ["ann", "bob"]} ] })"));
    setGroupType(0);
    PDCName = QStringLiteral("\\DC1");
    env.prompts().expect(Answer::Ok);
    groups::SyncGroups(*MainConnection, ConsoleSession(), PDCName);
    ASSERT_EQ(env.prompts().records().size(), 1u);
    EXPECT_EQ(env.prompts().last().text, QStringLiteral("These groups were passed over, as their names hold a NUL "
                                                        "character:\r\nSales\\0Secret"));
    EXPECT_EQ(groupRows(), QStringList({QStringLiteral("<Global>Accounts"), QStringLiteral("<Users> ann"),
                                        QStringLiteral("<Users> bob")}));
    EXPECT_EQ(UnhandledErrorCount, 0);
}

// The machine's own groups and members, read through the system account database. A test that reads them runs
// itself again with the NSS wrapper over made-up passwd and group files, so the machine's real accounts play no
// part: it goes on only in that second run, and the first one takes the second's outcome.
bool UnderNssWrapper(const QString& root) {
    if (!qEnvironmentVariableIsEmpty("TV_UNDER_NSS_WRAPPER"))
        return true;
    const QString passwd = root + QStringLiteral("passwd");
    const QString group = root + QStringLiteral("group");
    QFile p(passwd), g(group);
    EXPECT_TRUE(p.open(QIODevice::WriteOnly) && g.open(QIODevice::WriteOnly));
    p.write("alice:x:1001:100::/home/alice:/bin/false\n"
            "bob:x:1002:1002::/home/bob:/bin/false\n"
            "carol:x:1003:100::/home/carol:/bin/false\n"
            "dave:x:1004:200::/home/dave:/bin/false\n"
            "host$:x:1005:300::/:/bin/false\n"
            "gina:x:1006:4242::/home/gina:/bin/false\n" // her primary group has no entry
            "daemon:x:1:1::/usr/sbin:/usr/sbin/nologin\n"
            "syslog:x:104:4::/nonexistent:/usr/sbin/nologin\n"
            "nobody:x:65534:65534::/nonexistent:/usr/sbin/nologin\n"
            "big:x:59000:100::/home/big:/bin/false\n");
    g.write("users:x:100:bob,alice\n"
            "bob:x:1002:\n"
            "staff:x:200:carol,carol,erin\n"
            "machines:x:300:\n"
            "users:x:101:frank\n"
            "daemon:x:1:\n"
            "adm:x:4:syslog,alice\n"
            "nogroup:x:65534:\n");
    p.close();
    g.close();

    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TV_UNDER_NSS_WRAPPER"), QStringLiteral("1"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral("libnss_wrapper.so"));
    // In the sanitizer build the wrapper is loaded before the sanitizer's runtime, which the runtime would
    // refuse; the wrapper replaces only the account lookups, never the memory functions it watches.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("verify_asan_link_order=0"));
    env.insert(QStringLiteral("NSS_WRAPPER_PASSWD"), passwd);
    env.insert(QStringLiteral("NSS_WRAPPER_GROUP"), group);
    env.insert(QStringLiteral("NSS_WRAPPER_HOSTNAME"), QStringLiteral("printsrv.example.org"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    EXPECT_TRUE(child.waitForFinished(60000));
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    return false;
}

// A login.defs whose UID_MAX leaves "big" out.
QString WriteLoginDefs(const QString& root) {
    const QString loginDefs = root + QStringLiteral("login.defs");
    QFile defs(loginDefs);
    EXPECT_TRUE(defs.open(QIODevice::WriteOnly));
    defs.write("# UID_MAX 99 is a comment\nUID_MIN\t1000\nUID_MAX   58000\n");
    return loginDefs;
}

// Only regular accounts (uids from UID_MIN to UID_MAX of login.defs) are members, and only groups with one of
// them are local groups: the system's groups and service accounts stay out.
TEST_F(GroupsTest, SystemAccountsGiveLocalGroupsOfRegularAccountsWithTheirPrimaryMembers) {
    if (!UnderNssWrapper(env.root()))
        return;

    LinuxAccountDirectory* dir = useLinuxDirectory(WriteLoginDefs(env.root()));
    ASSERT_EQ(dir->computerName(), QStringLiteral("printsrv")) << "not running under the NSS wrapper";
    classNetAPI api;
    QStringList list;
    EXPECT_EQ(api.fnLocalGroupEnum(MachineName, QString(), list), 0);
    EXPECT_EQ(quoted(list), quoted({"", "users", "bob", "staff", "machines", "adm"}));
    const std::pair<const char*, QStringList> members[] = {
        {"users", {"", "bob", "alice", "carol", ""}}, // listed, then primary; no account for frank, big too high
        {"bob", {"", "bob", ""}},
        {"staff", {"", "carol", "dave", ""}}, // no account for erin
        {"machines", {"", "host$", ""}},
        {"adm", {"", "alice", ""}}, // not the service account syslog
        {"daemon", {"", ""}},       // a group of the system: no regular member
    };
    for (const auto& [name, expected] : members) {
        EXPECT_EQ(api.fnLocalGroupUsersEnum(MachineName, QLatin1String(name), list), 0);
        EXPECT_EQ(quoted(list), quoted(expected)) << name;
    }
    EXPECT_EQ(api.fnLocalGroupUsersEnum(MachineName, QStringLiteral("nobody"), list), netstatus::GroupNotFound);
    EXPECT_EQ(api.fnLocalGroupEnum(QStringLiteral("OTHERHOST"), QString(), list), netstatus::BadNetPath);

    // The system's groups are not the console's to change: adding an account is refused and changes nothing.
    auto groupFile = [] {
        QFile f(qEnvironmentVariable("NSS_WRAPPER_GROUP"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    };
    const QByteArray groupsBefore = groupFile();
    EXPECT_EQ(api.AddUserToLocalGroup(MachineName, QStringLiteral("staff"), QStringLiteral("WORKGROUP\\alice")),
              netstatus::AccessDenied);
    EXPECT_EQ(api.AddUserToLocalGroup(QStringLiteral("OTHERHOST"), QStringLiteral("staff"), QStringLiteral("alice")),
              netstatus::BadNetPath);
    EXPECT_EQ(api.fnLocalGroupUsersEnum(MachineName, QStringLiteral("staff"), list), 0);
    EXPECT_EQ(quoted(list), quoted({"", "carol", "dave", ""}));
    EXPECT_EQ(groupFile(), groupsBefore);

    // And through to the tables: local groups only, as on a machine without a domain.
    setGroupType(2);
    SyncGroups(db());
    EXPECT_EQ(lines(groupRows()),
              lines({"<Local> adm", "<Local> bob", "<Local> machines", "<Local> staff", "<Local> users",
                     "<Users> alice", "<Users> bob", "<Users> carol", "<Users> dave"}));
    EXPECT_TRUE(relationRows().contains(QStringLiteral("<Local> machines|host$")));
    EXPECT_TRUE(shown().empty());
}

// An account's local groups in one call: the groups whose members the system lists it among, or whose primary
// group it is. Only a regular account is an account of the console's; any other name is not found.
TEST_F(GroupsTest, AnAccountsLocalGroupsInOneCall) {
    if (!UnderNssWrapper(env.root()))
        return;
    useLinuxDirectory(WriteLoginDefs(env.root()));
    ASSERT_EQ(MachineName, QStringLiteral("printsrv")) << "not running under the NSS wrapper";
    const struct {
        const char* user;
        long status;
        QStringList expected;
    } cases[] = {
        {"alice", 0, {"", "users", "adm"}},   // listed in both (and users is her primary group)
        {"carol", 0, {"", "users", "staff"}}, // users only as her primary group
        {"gina", 0, {""}},                    // a regular account in no group
        {"zoe", netstatus::UserNotFound, {"", ""}},
        {"frank", netstatus::UserNotFound, {"", ""}},  // a group lists him, but he has no account
        {"daemon", netstatus::UserNotFound, {"", ""}}, // a service account
        {"big", netstatus::UserNotFound, {"", ""}},    // above UID_MAX
        {"Alice", netstatus::UserNotFound, {"", ""}},  // the system's names are exact
    };
    classNetAPI api;
    for (const auto& c : cases) {
        QStringList list{QStringLiteral("old")};
        EXPECT_EQ(api.fnLocalGroupEnum(MachineName, QLatin1String(c.user), list), c.status) << c.user;
        EXPECT_EQ(quoted(list), quoted(c.expected)) << c.user;
    }
    QStringList list;
    EXPECT_EQ(api.fnLocalGroupEnum(QStringLiteral("OTHERHOST"), QStringLiteral("alice"), list), netstatus::BadNetPath);
}

TEST(LoginDefs, TheRangeOfRegularUidsWithTheDefaultsWhereTheFileIsSilent) {
    QTemporaryDir dir;
    const struct {
        const char* content; // nullptr: no file
        uid_t min, max;
    } cases[] = {
        {nullptr, 1000, 60000},
        {"", 1000, 60000},
        {"UID_MIN 500\nUID_MAX 30000\n", 500, 30000},
        {"#UID_MIN 5\n  UID_MAX\t 20000 # local\nSYS_UID_MAX 999\nUID_MIN abc\n", 1000, 20000},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString path = dir.path() + QStringLiteral("/login.defs%1").arg(++n);
        if (c.content) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        const RegularUidRange r = ReadLoginDefs(path);
        EXPECT_EQ(r.min, c.min) << n;
        EXPECT_EQ(r.max, c.max) << n;
    }
}

} // namespace
} // namespace tv::grouptest
