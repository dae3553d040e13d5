/*
 * Checks classNetAPI against a fake account directory: tests fill the fake with groups, accounts,
 * servers or failing statuses, call the wrapper, then compare the status, the output and often the
 * log of calls the fake received. Lists come back with an empty first entry, so real names start
 * at index 1, and member lists end with an empty entry too. The log grows during a test, so
 * whole-log comparisons in loops clear it before each call. The bit helpers need no directory, and
 * the last test removes it.
 */
#include "GroupsFixture.h"
#include "groups/classNetAPI.h"

namespace tv::grouptest {
namespace {

using Call = FakeAccountDirectory::Call;
using namespace servertype;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class NetApiTest : public GroupsTest {};

TEST_F(NetApiTest, ServerTypeTextFromTheTypeBits) {
    struct Case {
        uint32_t bits;
        long status;
        const char* expected;
    };
    // The controller types win over the general ones: the BDC and PDC rows still carry all three
    // bits that alone give "Wks/Srv", so the controller bits have to decide first.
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
        // The fake keeps its failures from case to case, so they are cleared here, and a status is
        // entered only when it is not 0.
        fake->failWith.clear();
        if (c.status)
            fake->failWith[Call::ServerType] = c.status;
        // The type starts as "unchanged" so that a result the call did not write can be told from
        // one it did.
        QString server = QStringLiteral("PRINTSRV"), type = QStringLiteral("unchanged");
        EXPECT_EQ(classNetAPI().GetServerType(server, type), c.status);
        EXPECT_EQ(type, QLatin1String(c.expected)) << std::hex << c.bits;
    }
}

TEST_F(NetApiTest, GroupAndMemberListsKeepTheirShape) {
    fake->addLocal(QStringLiteral("Print Users"), {});
    // The members are set directly so that each can carry its own account type. Domain Users and
    // Everyone drop out as groups, the nameless user and the second ann are skipped, and "cy" is
    // cut at its NUL, which leaves ann, bob and cy. The explicit length 7 is what gets the text
    // past the NUL into the fake. This must follow the addLocal above, since back() is the last
    // group added.
    fake->localGroupList.back().second = {{QStringLiteral("ann"), AccountType::User},
                                          {QStringLiteral("Domain Users"), AccountType::Group},
                                          {QStringLiteral(""), AccountType::User},
                                          {QStringLiteral("bob"), AccountType::User},
                                          {QStringLiteral("Everyone"), AccountType::WellKnownGroup},
                                          {QStringLiteral("ann"), AccountType::User},
                                          {QString::fromUtf16(u"cy\0rest", 7), AccountType::User}};
    fake->addLocal(QStringLiteral("Empty"), {});
    // The repeated bob shows that the first occurrence is kept and that the order is the
    // directory's, not alphabetical.
    fake->addGlobal(QStringLiteral("Staff"), {QStringLiteral("bob"), QStringLiteral("ann"), QStringLiteral("bob")});
    classNetAPI api;

    QStringList list;
    EXPECT_EQ(api.fnLocalGroupEnum(QStringLiteral("PRINTSRV"), list), 0);
    // A list of groups has no empty entry at its end, unlike the member lists below.
    EXPECT_EQ(quoted(list), quoted({"", "Print Users", "Empty"}));
    EXPECT_EQ(api.fnLocalGroupUsersEnum(QStringLiteral("PRINTSRV"), QStringLiteral("Print Users"), list), 0);
    EXPECT_EQ(quoted(list), quoted({"", "ann", "bob", "cy", ""})); // users only, each once, trailing empty entry
    EXPECT_EQ(api.fnLocalGroupUsersEnum(QStringLiteral("PRINTSRV"), QStringLiteral("Empty"), list), 0);
    // A group without members still gives both empty entries, with status 0.
    EXPECT_EQ(quoted(list), quoted({"", ""}));

    EXPECT_EQ(api.fnGlobalGroupEnum(QStringLiteral("\\\\DC1"), list), 0);
    EXPECT_EQ(quoted(list), quoted({"", "Staff"}));
    EXPECT_EQ(api.fnGlobalGroupUsersEnum(QStringLiteral("\\\\DC1"), QStringLiteral("Staff"), list), 0);
    EXPECT_EQ(quoted(list), quoted({"", "bob", "ann", ""}));

    fake->globalGroupList.clear();
    // No groups at all is a success with one empty entry. A failing enumeration gives two.
    EXPECT_EQ(api.fnGlobalGroupEnum(QStringLiteral("\\\\DC1"), list), 0);
    EXPECT_EQ(quoted(list), quoted({""}));

    // Local calls name the server with two backslashes; global calls pass it as given.
    EXPECT_EQ(fake->calls.filter(QStringLiteral("local")).first(), QStringLiteral("localGroups \\\\PRINTSRV"));
    EXPECT_EQ(fake->calls.filter(QStringLiteral("global")).first(), QStringLiteral("globalGroups \\\\DC1"));
}

// With a user name, each enumeration asks the directory once for that account's groups (the local one names the
// server with two backslashes); the empty name lists the server's groups.
TEST_F(NetApiTest, AnAccountsGroupsComeFromOneCallAndTheEmptyNameListsTheServers) {
    fake->addLocal(QStringLiteral("Print Users"), {QStringLiteral("ann")});
    fake->addLocal(QStringLiteral("Staff"), {QStringLiteral("bob"), QStringLiteral("ann")});
    fake->addGlobal(QStringLiteral("Domain Users"), {QStringLiteral("ann")});
    // cy is a known account in no group, so the answer is status 0 and {""}. zed is not known at
    // all, so the answer is UserNotFound and {"", ""}.
    fake->accounts = {QStringLiteral("cy")};
    const struct {
        bool local;
        const char* user;
        long status;
        QStringList expected;
        const char* asked;
    } cases[] = {
        {true, "ann", 0, {"", "Print Users", "Staff"}, "userLocalGroups \\\\PRINTSRV ann"},
        {true, "cy", 0, {""}, "userLocalGroups \\\\PRINTSRV cy"},
        {true, "zed", netstatus::UserNotFound, {"", ""}, "userLocalGroups \\\\PRINTSRV zed"},
        {true, "", 0, {"", "Print Users", "Staff"}, "localGroups \\\\PRINTSRV"},
        {false, "ann", 0, {"", "Domain Users"}, "userGlobalGroups \\\\DC1 ann"},
        {false, "zed", netstatus::UserNotFound, {"", ""}, "userGlobalGroups \\\\DC1 zed"},
        {false, "", 0, {"", "Domain Users"}, "globalGroups \\\\DC1"},
    };
    classNetAPI api;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        fake->calls.clear();
        // The old entry must be gone afterwards, which shows that the list is replaced and not
        // added to, on failure as well.
        QStringList list{QStringLiteral("old")};
        const QString user = QLatin1String(c.user);
        EXPECT_EQ(c.local ? api.fnLocalGroupEnum(QStringLiteral("PRINTSRV"), user, list)
                          : api.fnGlobalGroupEnum(QStringLiteral("\\\\DC1"), user, list),
                  c.status);
        EXPECT_EQ(quoted(list), quoted(c.expected));
        // Comparing the whole log with a single entry proves that one call was made and that no
        // group was asked for its members.
        EXPECT_EQ(fake->calls, QStringList{QLatin1String(c.asked)});
    }
}

TEST_F(NetApiTest, MachineDomainAndServerRecords) {
    fake->domain = QStringLiteral("CORP");
    fake->controller = QStringLiteral("\\\\DC1");
    // The length 17 is 12 letters and blank, the NUL and 4 more letters. Without it the text would
    // already end at the NUL here and the cut would go untested.
    fake->comment = QString::fromUtf16(u"Second floor\0junk", 17);
    fake->typeBits = Workstation | Server | ServerNT | DomainController;
    fake->addGlobal(QStringLiteral("Staff"), {QStringLiteral("bob")});
    // Plain exists without a comment and Gone does not exist. Both give an empty description, so a
    // caller cannot tell the two apart.
    fake->addGlobal(QStringLiteral("Plain"), {});
    fake->groupComments[QStringLiteral("Staff")] = QStringLiteral("Everyone on the payroll");
    classNetAPI api;

    QString text;
    EXPECT_EQ(api.fnGetLocalComputerName(text), 0);
    EXPECT_EQ(text, QStringLiteral("PRINTSRV"));
    // The domain name and server version calls return their status as text, "0" for success, while
    // the neighbouring calls return a number.
    EXPECT_EQ(api.fnGetDomainName(text), QStringLiteral("0"));
    EXPECT_EQ(text, QStringLiteral("CORP"));
    EXPECT_EQ(api.fnGetPDCName(QStringLiteral("PRINTSRV"), QStringLiteral("CORP"), text), 0);
    EXPECT_EQ(text, QStringLiteral("\\\\DC1"));
    EXPECT_EQ(api.GetServerComment(QStringLiteral("PRINTSRV"), text), 0);
    EXPECT_EQ(text, QStringLiteral("Second floor")); // a text ends at its first NUL
    EXPECT_EQ(api.GetServerVersion(QStringLiteral("PRINTSRV"), text), QStringLiteral("0"));
    EXPECT_EQ(text, QStringLiteral("V 5.2"));
    // The return value is the type mask itself, which leaves no place for a status; a failing call
    // gives 0.
    EXPECT_EQ(api.GetServerVal(QStringLiteral("PRINTSRV")), Workstation | Server | ServerNT | DomainController);
    EXPECT_EQ(api.GetGlobalGroupDescription(QStringLiteral("\\\\DC1"), QStringLiteral("Staff")),
              QStringLiteral("Everyone on the payroll"));
    EXPECT_EQ(api.GetGlobalGroupDescription(QStringLiteral("\\\\DC1"), QStringLiteral("Plain")), QString());
    EXPECT_EQ(api.GetGlobalGroupDescription(QStringLiteral("\\\\DC1"), QStringLiteral("Gone")), QString());

    // The server operations pass the name unchanged; adding to a local group names the server with two
    // backslashes unless it has them, and the account as domain and name.
    EXPECT_EQ(fake->calls.filter(QStringLiteral("controller")),
              QStringList{QStringLiteral("controller PRINTSRV CORP")});
    EXPECT_EQ(fake->calls.filter(QStringLiteral("serverDescription")).first(),
              QStringLiteral("serverDescription PRINTSRV"));
    fake->addLocal(QStringLiteral("Printing"), {});
    // The three spellings cover a bare name, one that already has its backslashes and the empty
    // name, for which the two backslashes stand alone.
    for (const char* server : {"PRINTSRV", "\\\\PRINTSRV", ""}) {
        fake->calls.clear();
        EXPECT_EQ(
            api.AddUserToLocalGroup(QLatin1String(server), QStringLiteral("Printing"), QStringLiteral("CORP\\ann")), 0);
        // mid drops the two backslashes the case brought along, since the pattern already has
        // them, so both spellings of PRINTSRV expect the same call. For the empty name server[0]
        // is the closing NUL, so nothing is dropped.
        EXPECT_EQ(fake->calls, QStringList{QStringLiteral("addMember \\\\%1 Printing CORP\\ann")
                                               .arg(QLatin1String(server).mid(server[0] == '\\' ? 2 : 0))});
    }
    // The directory's status for an unknown group is passed on unchanged.
    EXPECT_EQ(api.AddUserToLocalGroup(QStringLiteral("PRINTSRV"), QStringLiteral("Gone"), QStringLiteral("CORP\\ann")),
              netstatus::GroupNotFound);
}

TEST_F(NetApiTest, ServerListsByTypeWithTheSpecialServersLeftOutOnRequest) {
    fake->domain = QStringLiteral("CORP");
    const uint32_t machine = Workstation | Server | ServerNT;
    // With the special servers left out, DC1, DC2, NW, OLDPC and DB go because of their
    // controller, Novell, Workgroups or SQL bit. PRINTSRV and PC7 stay, so a plain workstation is
    // not special.
    fake->serverList = {{QStringLiteral("DC1"), machine | DomainController},
                        {QStringLiteral("DC2"), machine | BackupDomainController},
                        {QStringLiteral("PRINTSRV"), machine},
                        {QStringLiteral("NW"), Server | Novell},
                        {QStringLiteral("OLDPC"), Workstation | WindowsForWorkgroups},
                        {QStringLiteral("DB"), machine | SqlServer},
                        {QStringLiteral("PC7"), Workstation}};
    // The mask and the leave-out rule both apply. Server with leave-out drops PC7 for lacking the
    // bit and the controllers, NW and DB as special, so only PRINTSRV is left. Asking for
    // DomainController with leave-out can give only the empty first entry.
    const struct {
        const char* domain;
        uint32_t mask;
        bool leaveOut;
        QStringList expected;
        const char* asked; // the call the directory saw
    } cases[] = {
        {"CORP", All, false, {"", "DC1", "DC2", "PRINTSRV", "NW", "OLDPC", "DB", "PC7"}, "servers CORP ffffffff"},
        {"CORP", All, true, {"", "PRINTSRV", "PC7"}, "servers CORP ffffffff"},
        {"", Server, true, {"", "PRINTSRV"}, "servers  2"},
        {"CORP", DomainController, false, {"", "DC1"}, "servers CORP 8"},
        {"CORP", DomainController, true, {""}, "servers CORP 8"},
        {"CORP", DomainEnum, false, {"", "CORP"}, "servers  80000000"}, // domains: no domain is passed
    };
    classNetAPI api;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        fake->calls.clear();
        QStringList list{QStringLiteral("old")};
        // The leave-out flag does not show in the directory call: both All cases log "servers CORP
        // ffffffff", so the wrapper does the dropping on the list it gets back.
        EXPECT_EQ(api.fnNetServerEnum(QLatin1String(c.domain), c.mask, list, c.leaveOut), 0);
        EXPECT_EQ(quoted(list), quoted(c.expected));
        EXPECT_EQ(fake->calls, QStringList{QLatin1String(c.asked)});
    }
}

TEST_F(NetApiTest, AFailingCallReturnsItsStatusAndLeavesTheResultsAlone) {
    // The groups, comment and controller exist, so a wrapper that ignored the status would return
    // real data and be noticed.
    fake->addGlobal(QStringLiteral("Staff"), {QStringLiteral("bob")});
    fake->addLocal(QStringLiteral("Users"), {QStringLiteral("bob")});
    fake->groupComments[QStringLiteral("Staff")] = QStringLiteral("comment");
    fake->controller = QStringLiteral("\\\\DC1");
    for (Call c : {Call::Workstation, Call::Controller, Call::ServerType, Call::ServerDescription, Call::Servers,
                   Call::GlobalGroups, Call::GlobalMembers, Call::GroupComment, Call::LocalGroups, Call::LocalMembers,
                   Call::AddMember})
        fake->failWith[c] = netstatus::AccessDenied;
    classNetAPI api;

    // One text goes through the next five calls and is checked once after them, so a write by any
    // of them shows.
    QString text = QStringLiteral("before");
    EXPECT_EQ(api.fnGetDomainName(text), QStringLiteral("5"));
    EXPECT_EQ(api.fnGetLocalComputerName(text), 5);
    EXPECT_EQ(api.fnGetPDCName(QString(), QStringLiteral("CORP"), text), 5);
    EXPECT_EQ(api.GetServerComment(QString(), text), 5);
    EXPECT_EQ(api.GetServerVersion(QString(), text), QStringLiteral("5"));
    EXPECT_EQ(text, QStringLiteral("before"));
    // This call and the description below have no way to return a status; a failure looks like a
    // server without type bits or a group without a comment.
    EXPECT_EQ(api.GetServerVal(QString()), 0u);
    EXPECT_EQ(api.GetGlobalGroupDescription(QStringLiteral("\\\\DC1"), QStringLiteral("Staff")), QString());
    EXPECT_EQ(api.AddUserToLocalGroup(QString(), QStringLiteral("Users"), QStringLiteral("CORP\\ann")), 5);
    // Still only bob: the failed call added nobody.
    EXPECT_EQ(fake->localGroupList[0].second.size(), 1u);

    // Lists are not left alone as the text is: a failure turns them into {"", ""}. A group without
    // members gives the same two entries with status 0, so callers must look at the status and not
    // at the list.
    QStringList list{QStringLiteral("old")};
    EXPECT_EQ(api.fnGlobalGroupEnum(QStringLiteral("\\\\DC1"), list), 5);
    EXPECT_EQ(quoted(list), quoted({"", ""}));
    EXPECT_EQ(api.fnLocalGroupUsersEnum(QStringLiteral("PRINTSRV"), QStringLiteral("Users"), list), 5);
    EXPECT_EQ(quoted(list), quoted({"", ""}));
    list = QStringList{QStringLiteral("old")};
    EXPECT_EQ(api.fnNetServerEnum(QString(), All, list, false), 5);
    EXPECT_EQ(quoted(list), quoted({"", ""}));
    // A refused call is an ordinary result for the caller to handle and must not count as an
    // unhandled error.
    EXPECT_EQ(UnhandledErrorCount, 0);
}

TEST(NetApiBits, BinaryStringAndBitTest) {
    // The text has 31 digits, bit 30 first and bit 0 last, so 0x40000000 is a 1 followed by 30
    // zeros. 0x8011 has its ones at bits 15, 4 and 0. For -1 the division by 1 gives -1 and the
    // larger divisors give 0, so no digit is set.
    const struct {
        int32_t number;
        const char* bits;
    } cases[] = {
        {0, "0000000000000000000000000000000"},
        {1, "0000000000000000000000000000001"},
        {0x8000 | 0x10 | 0x1, "0000000000000001000000000010001"},
        {0x40000000, "1000000000000000000000000000000"},
        {0x7FFFFFFF, "1111111111111111111111111111111"},
        {-1, "0000000000000000000000000000000"}, // no whole quotient is 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(classNetAPI::DecimalToBinaryString(c.number), QLatin1String(c.bits)) << c.number;

    // Every bit of the mask must be set, not just one: 0x8001 holds two of the three bits in
    // 0x8011, and the answer is false. A mask of 0 asks for nothing and is true for any value.
    const struct {
        uint32_t value, mask;
        bool set;
    } bits[] = {
        {0x8011, 0x10, true}, {0x8011, 0x8, false}, {0x8011, 0x8001, true}, {0x8001, 0x8011, false}, {0x5, 0, true},
    };
    for (const auto& b : bits)
        EXPECT_EQ(classNetAPI::IsBitSet(b.value, b.mask), b.set) << std::hex << b.value << " " << b.mask;
}

TEST_F(NetApiTest, NoDirectoryInstalledIsReportedNotACrash) {
    // Takes the directory away before the wrapper is used; nothing after this line touches the
    // fake.
    platform().accounts.reset();
    // The one message is announced before the call that causes it. Unlike a failing directory, a
    // missing one is shown to the user as well as returned as a status.
    expectMessages(1);
    QStringList list;
    EXPECT_EQ(classNetAPI().fnLocalGroupEnum(QString(), list), netstatus::NotSupported);
    // Must stop the test here, because the next line reads the first message and there may be
    // none.
    ASSERT_EQ(shown().size(), 1u);
    // Only the error code is looked for, so the wording around it can change without breaking the
    // test.
    EXPECT_TRUE(shown()[0].text.contains(QStringLiteral("ErrorCode:CNA:15:N5")));
}

} // namespace
} // namespace tv::grouptest
