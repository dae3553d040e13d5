/*
 * Runs the group synchronisation against a directory file or a fake directory and compares the
 * rows it leaves in the group tables. Directory answers, the server's role, the controller name
 * and the stored group type go in; the table contents and the messages shown come out. One set of
 * tests covers how names are cut and combined. The other covers which kinds of group are
 * rewritten, which hand-made rows survive, and what is left after a failure. Variables and the
 * fake are set before each run, and records of shown messages are cleared wherever a test loops
 * over cases.
 */
#include "GroupsFixture.h"
#include "groups/GroupSync.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tv::grouptest {
namespace {

using Call = FakeAccountDirectory::Call;

// Expected for this status whichever enumeration fails; the text speaks of global groups even when
// the local ones were being read.
const QString kRpc = QStringLiteral("Global Groups cannot be obtained. The RPC Server was unavailable.");
const QString kCombinedTitle =
    QStringLiteral("Tallyvane found two large groups names with the first 42 characters of each identical");

// Takes the full name that was read and the shortened name it was combined with, both with their
// <Global> prefix, since the message shows them that way.
QString combinedText(const QString& group, const QString& stored) {
    return QStringLiteral("The Group:") + group +
           QStringLiteral("\r\n\r\nWas reduced to 42 characters and combined with:  ") + stored +
           QStringLiteral("\r\n\r\nThis only occurs with groups larger than 42 characters with other groups that "
                          "have the same first 42 characters in their name.");
}

// Synchronisation from a directory file, global groups only: the rows that land in the tables.
class DirectorySyncTest : public GroupsTest {
protected:
    void SetUp() override {
        GroupsTest::SetUp();
        useLinuxDirectory();
        // Type 0 limits the run to global groups, so the file alone decides the expected rows.
        setGroupType(0);
        PDCName = QStringLiteral("\\\\DC1");
    }
    // Writes the groups as a directory file, replacing the one of the previous case, and makes it
    // the current source. The order of the groups is kept, which decides whose name is reported as
    // combined.
    void setGroups(const std::vector<std::pair<QString, QStringList>>& groups) {
        QJsonArray list;
        for (const auto& [name, members] : groups)
            list.append(QJsonObject{{QStringLiteral("name"), name},
                                    {QStringLiteral("members"), QJsonArray::fromStringList(members)}});
        const QJsonObject root{{QStringLiteral("domain"), QStringLiteral("CORP")},
                               {QStringLiteral("controller"), QStringLiteral("DC1")},
                               {QStringLiteral("groups"), list}};
        const QString path = env.root() + QStringLiteral("directory.json");
        QFile f(path);
        // A failure here leaves just the helper, and the run that follows would read the earlier
        // file or none.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(root).toJson());
        // Closing flushes the buffered text; the file has to be complete before the directory
        // reads it.
        f.close();
        setDirectoryFile(path);
    }
};

TEST_F(DirectorySyncTest, NamesAreCutToTheirWidthsAndDuplicatesCombine) {
    // The lengths put the interesting character right at a limit. Group names keep 42 characters,
    // member names 50, and a user's own <Users> group 41, so r41, u40 and u49 are each one short
    // of a limit.
    const QString r41(41, QLatin1Char('r'));
    const QString g42 = QStringLiteral("Regional office printing and copying staff"); // 42 characters
    const QString g60 = g42 + QStringLiteral(" of the north-east");
    const QString u40(40, QLatin1Char('u'));
    const QString u49(49, QLatin1Char('v'));
    // The cases below depend on these lengths; a changed wording would otherwise test another cut
    // without notice.
    ASSERT_EQ(g42.size(), 42);
    ASSERT_EQ(g60.size(), 60);

    struct Case {
        const char* name;
        std::vector<std::pair<QString, QStringList>> groups;
        QStringList globalGroups, relation;
        // Text and title of each message in the order shown; an empty list means the run has to be
        // silent.
        std::vector<Shown> messages;
    };
    // A quote as character 42 of a group name is kept: r41 + "'s team" becomes r41 + "'". For u49
    // + "'Neill" the member name keeps 50 characters, quote included, while its own group keeps
    // just the first 41. A blank in the last place is trimmed after the cut, so r41 + " Team" ends
    // with 41 characters. North and South share one 42-character name; their members are merged,
    // bob once, and the second group is the one reported. HOST1$ stays a member but gets no
    // <Users> group.
    const Case cases[] = {
        {"a 60-character group name keeps 42 characters of its own",
         {{g60, {"ann"}}},
         {"<Global>" + g42, "<Users> ann"},
         {"<Global>" + g42 + "|ann", "<Users> ann|ann"},
         {}},
        {"two names equal in their first 42 characters become one group",
         {{g42 + " North", {"ann", "bob"}}, {g42 + " South", {"bob", "cy"}}},
         {"<Global>" + g42, "<Users> ann", "<Users> bob", "<Users> cy"},
         {"<Global>" + g42 + "|ann", "<Global>" + g42 + "|bob", "<Global>" + g42 + "|cy", "<Users> ann|ann",
          "<Users> bob|bob", "<Users> cy|cy"},
         {{combinedText("<Global>" + g42 + " South", "<Global>" + g42), kCombinedTitle}}},
        {"a machine account is a member but gets no group of its own",
         {{"Computers", {"HOST1$", "ann"}}},
         {"<Global>Computers", "<Users> ann"},
         {"<Global>Computers|HOST1$", "<Global>Computers|ann", "<Users> ann|ann"},
         {}},
        {"a user in three groups has three memberships and one own group",
         {{"A", {"ann"}}, {"B", {"ann"}}, {"C", {"ann"}}},
         {"<Global>A", "<Global>B", "<Global>C", "<Users> ann"},
         {"<Global>A|ann", "<Global>B|ann", "<Global>C|ann", "<Users> ann|ann"},
         {}},
        {"two users equal in 41 characters share their own group, without a message",
         {{"Staff", {r41 + "1", r41 + "2"}}},
         {"<Global>Staff", "<Users> " + r41},
         {"<Global>Staff|" + r41 + "1", "<Global>Staff|" + r41 + "2", "<Users> " + r41 + "|" + r41 + "1",
          "<Users> " + r41 + "|" + r41 + "2"},
         {}},
        {"a quote at the cut is stored once",
         {{r41 + "'s team", {u40 + "'Brien", u49 + "'Neill"}}},
         {"<Global>" + r41 + "'", "<Users> " + u40 + "'", "<Users> " + u49.left(41)},
         {"<Global>" + r41 + "'|" + u40 + "'Brien", "<Global>" + r41 + "'|" + u49 + "'",
          "<Users> " + u40 + "'|" + u40 + "'Brien", "<Users> " + u49.left(41) + "|" + u49 + "'"},
         {}},
        {"a blank left at the end by the cut is dropped",
         {{r41 + " Team", {u40 + " Jones", " ann "}}},
         {"<Global>" + r41, "<Users> " + u40, "<Users> ann"},
         {"<Global>" + r41 + "|" + u40 + " Jones", "<Global>" + r41 + "|ann", "<Users> " + u40 + "|" + u40 + " Jones",
          "<Users> ann|ann"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages are compared per case, so those of the case before have to be forgotten.
        env.prompts().clearRecords();
        expectMessages(int(c.messages.size()));
        setGroups(c.groups);
        // The tables are not emptied between the cases, so each run also has to remove the groups
        // and memberships of the one before.
        SyncGroups(db());
        // Both sides are compared as sorted text, so the order of insertion plays no part.
        EXPECT_EQ(lines(groupRows()), lines(sorted(c.globalGroups)));
        EXPECT_EQ(lines(relationRows()), lines(sorted(c.relation)));
        EXPECT_EQ(shown(), c.messages);
    }
}

class SyncTest : public GroupsTest {
protected:
    // Starts with type 2 and a known controller, so that both kinds are synchronised unless a test
    // changes that.
    void SetUp() override {
        GroupsTest::SetUp();
        setGroupType(2);
        PDCName = QStringLiteral("\\\\DC1");
        fake->domain = QStringLiteral("CORP");
        fake->controller = PDCName;
    }
    // Each row is written as its values joined by bars: "<Custom>Team|zed" becomes
    // '<Custom>Team','zed'. Quotes are not doubled and no columns are named, so values may hold
    // neither a quote nor a bar and have to match the table's columns in number and order.
    void insert(const char* table, const QStringList& rows) {
        for (const QString& r : rows) {
            QStringList values;
            for (const QString& v : r.split(QLatin1Char('|')))
                values << QLatin1Char('\'') + v + QLatin1Char('\'');
            exec(QStringLiteral("Insert into %1 Values (%2)").arg(QLatin1String(table), values.join(QLatin1Char(','))));
        }
    }
};

TEST_F(SyncTest, HandMadeMembershipsSurviveAndASecondRunChangesNothing) {
    fake->addLocal(QStringLiteral("Print Users"), {QStringLiteral("ann")});
    fake->addGlobal(QStringLiteral("Staff"), {QStringLiteral("bob")});
    fake->addGlobal(QStringLiteral("Sales"), {QStringLiteral("cy")});
    // None of these three is in the directory, so all of them have to go.
    insert("GlobalGroups", {"<Global>Old", "<Local> Old", "<Users> old"});
    insert("CustomGroups", {"<Custom>Team", "<Custom>Empty", "<Special> Everyone"});
    // CustomRelation holds the memberships made by hand, from which Relation is completed after
    // the rewrite. The rows cover a custom group, a global member the domain lacks, one it now
    // lists, a group that is gone, a local group and the <Special> group.
    insert("CustomRelation", {"<Custom>Team|zed", "<Global>Staff|dan", "<Global>Staff|bob", "<Global>Gone|eve",
                              "<Local> Print Users|fay", "<Special> Everyone|zed"});
    insert("Relation", {"<Custom>Team|zed", "<Custom>Empty|Null", "<Global>Old|old", "<Local> Old|old",
                        "<Users> old|old", "<Global>Staff|dan", "<Global>Staff|bob", "<Global>Gone|eve",
                        "<Local> Print Users|fay", "<Special> Everyone|ann", "<Special> Everyone|zed"});

    // Staff|bob leaves CustomRelation because the domain itself now lists him, and the <Special>
    // membership leaves both relation tables, while the group row stays. Own <Users> groups are
    // made for ann, bob and cy, who come from the directory; dan, eve, fay and zed are members by
    // hand and get none.
    const QStringList expected{
        "CustomGroups:<Custom>Empty",       "CustomGroups:<Custom>Team",
        "CustomGroups:<Special> Everyone",  "GlobalGroups:<Global>Sales",
        "GlobalGroups:<Global>Staff",       "GlobalGroups:<Local> Print Users",
        "GlobalGroups:<Users> ann",         "GlobalGroups:<Users> bob",
        "GlobalGroups:<Users> cy",
        "Relation:<Custom>Team|zed", // custom membership put back; the "Null" placeholder is gone
        "Relation:<Global>Gone|eve", // restored though the domain no longer has the group
        "Relation:<Global>Sales|cy",
        "Relation:<Global>Staff|bob", // listed by the domain now: once
        "Relation:<Global>Staff|dan",       "Relation:<Local> Print Users|ann",
        "Relation:<Local> Print Users|fay", "Relation:<Users> ann|ann",
        "Relation:<Users> bob|bob",         "Relation:<Users> cy|cy",
        "CustomRelation:<Custom>Team|zed",  "CustomRelation:<Global>Gone|eve",
        "CustomRelation:<Global>Staff|dan", "CustomRelation:<Local> Print Users|fay",
    };
    SyncGroups(db());
    EXPECT_EQ(lines(groupTables()), lines(sorted(expected)));
    // The second run starts from its own result; rows put back twice, or hand-made ones mistaken
    // for directory rows, would show up here.
    SyncGroups(db());
    EXPECT_EQ(lines(groupTables()), lines(sorted(expected)));
    EXPECT_TRUE(shown().empty());

    // Global groups only: the local kind keeps its rows, hand-made ones included.
    setGroupType(0);
    fake->localGroupList.clear();
    // The new member gus would replace ann if the local groups were still taken over.
    fake->addLocal(QStringLiteral("Print Users"), {QStringLiteral("gus")});
    SyncGroups(db());
    EXPECT_TRUE(groupRows().contains(QStringLiteral("<Local> Print Users")));
    EXPECT_TRUE(relationRows().contains(QStringLiteral("<Local> Print Users|ann")));
    EXPECT_TRUE(relationRows().contains(QStringLiteral("<Local> Print Users|fay")));
    // The <Users> groups are rebuilt from the kinds now synchronised, so ann loses hers although
    // her membership in the kept local group remains.
    EXPECT_FALSE(groupRows().contains(QStringLiteral("<Users> ann")));
    EXPECT_FALSE(groupRows().contains(QStringLiteral("<Users> gus")));
}

TEST_F(SyncTest, TheGroupTypeAndTheServerDecideWhichKindsAreRewritten) {
    using namespace servertype;
    // The role of a plain member server; the controller cases add their bit to it.
    const uint32_t memberServer = Workstation | Server | ServerNT;
    struct Case {
        const char* name;
        int gtype; // -1: no StartUp row
        uint32_t bits;
        const char* pdc;
        bool noGlobalGroups;
        // Zero lets the server type call succeed; another value is the status it fails with.
        long serverTypeStatus;
        QStringList globalGroups;
        std::vector<Shown> messages;
    };
    // A surviving Old row marks a kind that was left alone. Global groups need type 0 or 2, a
    // controller name and a nonempty list; local ones need type 1 or 2 and a server that is no
    // controller. So type 2 without a controller keeps <Global>Old but replaces <Local> Old. The
    // <Users> old row is gone in every case, even where neither kind is rewritten. Only a failing
    // server type call shows a message.
    const Case cases[] = {
        {"global only", 0, memberServer, "\\\\DC1", false, 0, {"<Global>Staff", "<Local> Old", "<Users> bob"}, {}},
        {"local only", 1, memberServer, "\\\\DC1", false, 0, {"<Global>Old", "<Local> Print Users", "<Users> ann"}, {}},
        {"both",
         2,
         memberServer,
         "\\\\DC1",
         false,
         0,
         {"<Global>Staff", "<Local> Print Users", "<Users> ann", "<Users> bob"},
         {}},
        {"no StartUp row counts as both",
         -1,
         memberServer,
         "\\\\DC1",
         false,
         0,
         {"<Global>Staff", "<Local> Print Users", "<Users> ann", "<Users> bob"},
         {}},
        {"both without a controller",
         2,
         memberServer,
         "",
         false,
         0,
         {"<Global>Old", "<Local> Print Users", "<Users> ann"},
         {}},
        {"local on a domain controller",
         1,
         memberServer | DomainController,
         "\\\\DC1",
         false,
         0,
         {"<Global>Old", "<Local> Old"},
         {}},
        {"local on a backup controller",
         1,
         memberServer | BackupDomainController,
         "\\\\DC1",
         false,
         0,
         {"<Global>Old", "<Local> Old"},
         {}},
        {"global without a controller", 0, memberServer, "", false, 0, {"<Global>Old", "<Local> Old"}, {}},
        {"a domain without groups leaves the global kind alone",
         2,
         memberServer,
         "\\\\DC1",
         true,
         0,
         {"<Global>Old", "<Local> Print Users", "<Users> ann"},
         {}},
        {"server service not started",
         2,
         memberServer,
         "\\\\DC1",
         false,
         netstatus::ServerNotStarted,
         {"<Global>Old", "<Local> Old"},
         {{"Unable to determine machine type and cannot sync Groups.", "Tallyvane"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same Old rows, since the run before has replaced some of them.
        exec(QStringLiteral("Delete from GlobalGroups"));
        exec(QStringLiteral("Delete from Relation"));
        insert("GlobalGroups", {"<Global>Old", "<Local> Old", "<Users> old"});
        insert("Relation", {"<Global>Old|old", "<Local> Old|old", "<Users> old|old"});
        if (c.gtype < 0)
            exec(QStringLiteral("Delete from StartUp"));
        else
            setGroupType(c.gtype);
        fake->typeBits = c.bits;
        // A status left over from an earlier case would make the server type call fail here too.
        fake->failWith.clear();
        if (c.serverTypeStatus)
            fake->failWith[Call::ServerType] = c.serverTypeStatus;
        fake->localGroupList.clear();
        fake->globalGroupList.clear();
        fake->addLocal(QStringLiteral("Print Users"), {QStringLiteral("ann")});
        // With no group added the enumeration succeeds with an empty list, which is not the same
        // as an error.
        if (!c.noGlobalGroups)
            fake->addGlobal(QStringLiteral("Staff"), {QStringLiteral("bob")});
        PDCName = QLatin1String(c.pdc);
        env.prompts().clearRecords();
        expectMessages(int(c.messages.size()));

        SyncGroups(db());
        EXPECT_EQ(lines(groupRows()), lines(sorted(c.globalGroups)));
        EXPECT_EQ(shown(), c.messages);
        // Whatever kinds are rewritten, the custom table ends with the one <Special> row.
        EXPECT_EQ(rows(QStringLiteral("select GroupName from CustomGroups")),
                  QStringList{QStringLiteral("<Special> Everyone")});
    }
}

// Everything is read from the directory before the first row is deleted, so an error in any of the
// four enumerations has to leave the tables as they were.
TEST_F(SyncTest, AFailingEnumerationTouchesNoTable) {
    fake->addLocal(QStringLiteral("Print Users"), {QStringLiteral("ann")});
    fake->addGlobal(QStringLiteral("Staff"), {QStringLiteral("bob")});
    // A successful run first fills the tables, so that there is something to lose.
    SyncGroups(db());
    insert("CustomGroups", {"<Custom>Team"});
    // A finished run would drop the Null placeholder and the <Special> membership, which makes
    // even a partial rewrite visible.
    insert("Relation", {"<Custom>Team|Null", "<Special> Everyone|ann"});
    const QStringList before = groupTables();
    // Added after the snapshot, so a run that wrote anyway would also leave a Sales group behind.
    fake->addGlobal(QStringLiteral("Sales"), {QStringLiteral("cy")});

    // Unavailable RPC server, denied access and failed logon have texts of their own; other
    // statuses appear as a number in brackets, such as 53 for the network path. Local failures use
    // the same wording as global ones, and member calls the same as group calls.
    const struct {
        Call call;
        long status;
        QString message;
    } cases[] = {
        {Call::LocalGroups, netstatus::RpcServerUnavailable, kRpc},
        {Call::GlobalGroups, netstatus::RpcServerUnavailable, kRpc},
        {Call::GlobalGroups, netstatus::AccessDenied,
         "Global Groups cannot be obtained. Access was denied.  Please make sure you are logged on with enough "
         "authority to view Global Groups."},
        {Call::GlobalGroups, netstatus::LogonFailure,
         "Global Groups cannot be obtained. Your logon does not have access to the Global Groups. Please make sure "
         "you are logged on to the domain."},
        {Call::LocalMembers, netstatus::AccessDenied,
         "Global Groups cannot be obtained. Access was denied.  Please make sure you are logged on with enough "
         "authority to view Global Groups."},
        {Call::GlobalMembers, netstatus::RpcServerUnavailable, kRpc},
        {Call::GlobalGroups, netstatus::BadNetPath, "Global Groups cannot be obtained. (53)"},
        {Call::GlobalMembers, netstatus::GroupNotFound, "Global Groups cannot be obtained. (2220)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString() + " " + std::to_string(c.status));
        // The assignment replaces the whole map, so exactly one call fails in each case.
        fake->failWith = {{c.call, c.status}};
        env.prompts().clearRecords();
        expectMessages(1);
        SyncGroups(db());
        EXPECT_EQ(lines(groupTables()), lines(before));
        EXPECT_EQ(shown(), (std::vector<Shown>{{c.message, "Tallyvane"}}));
    }

    // The group type cannot be read: reported, and again nothing is written.
    fake->failWith.clear();
    env.prompts().clearRecords();
    expectMessages(1);
    // The table is dropped after the failures have been cleared, so the missing group type is the
    // sole cause of the message.
    exec(QStringLiteral("Drop Table StartUp"));
    SyncGroups(db());
    EXPECT_EQ(lines(groupTables()), lines(before));
    // The next line reads the first element, so the test has to stop here if there is none.
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_TRUE(shown()[0].text.contains(QStringLiteral("ErrorCode:PDS:6:N"))) << shown()[0].text.toStdString();
}

TEST_F(SyncTest, AFailureInTheMiddleOfTheRewriteRollsEverythingBack) {
    fake->addLocal(QStringLiteral("Print Users"), {QStringLiteral("ann")});
    fake->addGlobal(QStringLiteral("Staff"), {QStringLiteral("bob")});
    // This first run is complete and gives the state that the rollback has to bring back.
    SyncGroups(db());
    insert("CustomGroups", {"<Custom>Team"});
    insert("CustomRelation", {"<Custom>Team|zed"});
    insert("Relation", {"<Custom>Team|zed", "<Special> Everyone|ann"});
    const QStringList before = groupTables();

    // The groups have been deleted and written again by the time the per-user memberships fail.
    exec(QStringLiteral("Create Trigger FailUsers Before Insert On Relation When NEW.GroupName Like '<Users>%' "
                        "Begin Select RAISE(ABORT, 'disk trouble'); End"));
    // Sales replaces Staff, so the rewrite differs from the snapshot and a missing rollback cannot
    // pass unseen.
    fake->globalGroupList.clear();
    fake->addGlobal(QStringLiteral("Sales"), {QStringLiteral("cy")});
    expectMessages(1);
    SyncGroups(db());

    EXPECT_EQ(lines(groupTables()), lines(before));
    // An open transaction here would take in whatever the session writes next.
    EXPECT_FALSE(db().inTransaction());
    ASSERT_EQ(shown().size(), 1u);
    // The message starts with the database's own text, followed after a carriage return by the
    // place and the error number.
    EXPECT_TRUE(shown()[0].text.startsWith(QStringLiteral("disk trouble\rErrorCode:PDS:5.65:N-2147467259")))
        << shown()[0].text.toStdString();
}

// When a transaction is already open, the run works inside it and neither commits nor rolls back
// on success.
TEST_F(SyncTest, InsideACallersTransactionTheCallerDecides) {
    fake->addGlobal(QStringLiteral("Staff"), {QStringLiteral("bob")});
    const QStringList before = groupTables();
    db().beginTransaction();
    SyncGroups(db());
    EXPECT_TRUE(db().inTransaction());
    // The new row can be read on this connection before any commit, which shows that the run did
    // its work.
    EXPECT_TRUE(groupRows().contains(QStringLiteral("<Global>Staff")));
    // If SyncGroups had committed on its own, this rollback could no longer bring the old rows
    // back.
    db().rollback();
    EXPECT_EQ(lines(groupTables()), lines(before));
    EXPECT_TRUE(shown().empty());
}

// The rewrite runs on the connection it is given; the kinds of group come from this server's StartUp row read
// through the session's main connection, and the server and the controller from the arguments, never from the
// console's shared variables. Without an open main connection nothing is rewritten.
TEST_F(SyncTest, TheKindsComeFromTheMainConnectionWhateverConnectionIsRewritten) {
    fake->addLocal(QStringLiteral("Print Users"), {QStringLiteral("ann")});
    fake->addGlobal(QStringLiteral("Staff"), {QStringLiteral("bob")});
    const QString otherPath = env.root() + QStringLiteral("other.mdb");
    // The copy gives a second database with the same tables, whose rows can differ from those of
    // the main one.
    ASSERT_TRUE(QFile::copy(env.dbFolder() + QStringLiteral("plog.mdb"), otherPath));
    db::Connection other;
    other.setDataSource(otherPath);
    other.setMode(db::Mode::ShareDenyNone);
    other.open();
    other.execute(QStringLiteral("Update StartUp set GType = 1")); // would leave out the global groups
    const QStringList mainBefore = groupTables();

    // Taken while the shared variables still hold their real values, because they are replaced
    // next.
    const Session session = ConsoleSession(); // GType 2 on the main connection
    const QString pdc = PDCName;
    // From here to the call the shared variables hold a wrong name, no controller and no
    // connection, so any use of them changes the result or fails; session and pdc carry the true
    // values.
    const QString machine = std::exchange(MachineName, QStringLiteral("ELSEWHERE"));
    PDCName.clear();
    const std::shared_ptr<db::Connection> main = std::exchange(MainConnection, nullptr);
    groups::SyncGroups(other, session, pdc);
    // Put back before the first check, since the fixture's helpers and the clean-up work with the
    // shared variables.
    MainConnection = main;
    MachineName = machine;
    PDCName = pdc;

    // Reads the second connection directly, as the fixture's own helpers look at the main
    // database.
    const auto otherGroups = [&] {
        QStringList names;
        for (db::Recordset rs = other.query(QStringLiteral("select GroupName from GlobalGroups order by 1")); !rs.eof();
             rs.moveNext())
            names << rs.getText(0);
        return names;
    };
    // Global and local groups together can come only from type 2 on the main connection; the
    // copy's type 1 would have left out Staff and bob.
    EXPECT_EQ(otherGroups(), QStringList({QStringLiteral("<Global>Staff"), QStringLiteral("<Local> Print Users"),
                                          QStringLiteral("<Users> ann"), QStringLiteral("<Users> bob")}));
    EXPECT_EQ(lines(groupTables()), lines(mainBefore));
    // The calls are recorded with their arguments, so a server name taken from the shared variable
    // would appear among them.
    EXPECT_TRUE(fake->calls.filter(QStringLiteral("ELSEWHERE")).isEmpty()) << lines(fake->calls);
    EXPECT_TRUE(shown().empty());

    // From an empty table any rewrite, even one with the right groups, would be noticed.
    other.execute(QStringLiteral("Delete from GlobalGroups"));
    // Two ways of having no usable main connection: no object at all, and an object that was never
    // opened. Both have to end in the same report.
    for (std::shared_ptr<db::Connection> closed :
         {std::shared_ptr<db::Connection>(), std::make_shared<db::Connection>()}) {
        // A fresh copy of the session differs from the working one in its connection alone, so the
        // error cannot come from another field.
        Session without = session;
        without.main = closed;
        env.prompts().clearRecords();
        expectMessages(1);
        groups::SyncGroups(other, without, pdc);
        EXPECT_TRUE(otherGroups().isEmpty());
        ASSERT_EQ(shown().size(), 1u);
        // The same error place as for the dropped StartUp table: in both cases it is reading the
        // group type that fails.
        EXPECT_TRUE(shown()[0].text.contains(QStringLiteral("ErrorCode:PDS:6:N"))) << shown()[0].text.toStdString();
    }
}

} // namespace
} // namespace tv::grouptest
