#include "GroupsFixture.h"
#include "groups/classNetAPI.h"

namespace tv::grouptest {
namespace {

using Call = FakeAccountDirectory::Call;
using namespace servertype;

class NetApiTest : public GroupsTest {};

TEST_F(NetApiTest, ServerTypeTextFromTheTypeBits) {
    struct Case {
        uint32_t bits;
        long status;
        const char* expected;
    };
    const Case cases[] = {
        {Workstation, 0, "Wks"},
        {Workstation | Server | ServerNT, 0, "Wks/Srv"},
        {Workstation | Server | ServerNT | BackupDomainController, 0, "BDC"},
        {Workstation | Server | ServerNT | DomainController, 0, "PDC"},
        {0x200, 0, "unchanged"}, // a print server bit alone names no type
        {Workstation, netstatus::ServerNotStarted, "unchanged"},
    };
    for (const Case& c : cases) {
        fake->typeBits = c.bits;
        fake->failWith.clear();
        if (c.status)
            fake->failWith[Call::ServerType] = c.status;
        QString server = QStringLiteral("PRINTSRV"), type = QStringLiteral("unchanged");
        EXPECT_EQ(classNetAPI().GetServerType(server, type), c.status);
        EXPECT_EQ(type, QLatin1String(c.expected)) << std::hex << c.bits;
    }
}

TEST_F(NetApiTest, GroupAndMemberListsKeepTheirShape) {
    fake->addLocal(QStringLiteral("Print Users"), {});
    fake->localGroupList.back().second = {{QStringLiteral("ann"), AccountType::User},
                                          {QStringLiteral("Domain Users"), AccountType::Group},
                                          {QStringLiteral(""), AccountType::User},
                                          {QStringLiteral("bob"), AccountType::User},
                                          {QStringLiteral("Everyone"), AccountType::WellKnownGroup},
                                          {QStringLiteral("ann"), AccountType::User},
                                          {QString::fromUtf16(u"cy\0rest", 7), AccountType::User}};
    fake->addLocal(QStringLiteral("Empty"), {});
    fake->addGlobal(QStringLiteral("Staff"), {QStringLiteral("bob"), QStringLiteral("ann"), QStringLiteral("bob")});
    classNetAPI api;

    QStringList list;
    EXPECT_EQ(api.fnLocalGroupEnum(QStringLiteral("PRINTSRV"), list), 0);
    EXPECT_EQ(quoted(list), quoted({"", "Print Users", "Empty"}));
    EXPECT_EQ(api.fnLocalGroupUsersEnum(QStringLiteral("PRINTSRV"), QStringLiteral("Print Users"), list), 0);
    EXPECT_EQ(quoted(list), quoted({"", "ann", "bob", "cy", ""})); // users only, each once, trailing empty entry
    EXPECT_EQ(api.fnLocalGroupUsersEnum(QStringLiteral("PRINTSRV"), QStringLiteral("Empty"), list), 0);
    EXPECT_EQ(quoted(list), quoted({"", ""}));

    EXPECT_EQ(api.fnGlobalGroupEnum(QStringLiteral("\\\\DC1"), list), 0);
    EXPECT_EQ(quoted(list), quoted({"", "Staff"}));
    EXPECT_EQ(api.fnGlobalGroupUsersEnum(QStringLiteral("\\\\DC1"), QStringLiteral("Staff"), list), 0);
    EXPECT_EQ(quoted(list), quoted({"", "bob", "ann", ""}));

    fake->globalGroupList.clear();
    EXPECT_EQ(api.fnGlobalGroupEnum(QStringLiteral("\\\\DC1"), list), 0);
    EXPECT_EQ(quoted(list), quoted({""}));

    // Local calls name the server with two backslashes; global calls pass it as given.
    EXPECT_EQ(fake->calls.filter(QStringLiteral("local")).first(), QStringLiteral("localGroups \\\\PRINTSRV"));
    EXPECT_EQ(fake->calls.filter(QStringLiteral("global")).first(), QStringLiteral("globalGroups \\\\DC1"));
}

TEST_F(NetApiTest, AFailingCallReturnsItsStatusAndLeavesTheResultsAlone) {
    fake->addGlobal(QStringLiteral("Staff"), {QStringLiteral("bob")});
    for (Call c : {Call::GlobalGroups, Call::GlobalMembers, Call::LocalGroups, Call::LocalMembers})
        fake->failWith[c] = netstatus::AccessDenied;
    classNetAPI api;

    QStringList list{QStringLiteral("old")};
    EXPECT_EQ(api.fnGlobalGroupEnum(QStringLiteral("\\\\DC1"), list), 5);
    EXPECT_EQ(quoted(list), quoted({"", ""}));
    EXPECT_EQ(api.fnLocalGroupUsersEnum(QStringLiteral("PRINTSRV"), QStringLiteral("Users"), list), 5);
    EXPECT_EQ(quoted(list), quoted({"", ""}));
}

TEST_F(NetApiTest, NoDirectoryInstalledIsReportedNotACrash) {
    platform().accounts.reset();
    expectMessages(1);
    QStringList list;
    EXPECT_EQ(classNetAPI().fnLocalGroupEnum(QString(), list), netstatus::NotSupported);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_TRUE(shown()[0].text.contains(QStringLiteral("ErrorCode:CNA:15:N5")));
}

} // namespace
} // namespace tv::grouptest
