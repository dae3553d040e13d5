// The group screen's commands on a real plog.mdb: custom groups and users, marks gathered across groups and
// added to a chosen group, removals, the update and the rebuild, and one transaction per writing command.
#include "GroupCommandsFixture.h"
#include "windows/frmWaiting.h"
#include "startup/frmMainMenu.h"

#include <QLabel>

namespace tv::grouptest {
namespace {

const QString kTitle = QStringLiteral("Tallyvane");

// The first arg fills %1 with the width; the second fills %2 and %3 in one pass. The kept name is
// joined on afterwards, so a percent sign in it is not taken for a place marker. With "group
// name", "Group Name", 35 and "abc" the text speaks of the first 35 characters of the group name,
// then shows Group Name='abc' and asks to continue.
QString cutQuestion(const char* what, const char* label, int width, const QString& kept) {
    return QStringLiteral("Only the first %1 characters of the %2 will be used.\r\n\r\n%3='")
               .arg(width)
               .arg(QLatin1String(what), QLatin1String(label)) +
           kept + QStringLiteral("'\r\n\r\nContinue?");
}

// The cases share one screen and one database, so groups created by earlier cases stay. Each case
// therefore compares with the tables as they stood just before its own click.
TEST_F(GroupCommandsTest, CreateCustomGroup) {
    addGroup(QStringLiteral("<Custom>Sales"), {QStringLiteral("bob")});
    addGroup(QStringLiteral("<Global>Staff"), {QStringLiteral("amy")});
    frmGrpUsers& s = screen();
    // This group stays current through the cases, which lets them show that creating a group does
    // not move the highlight.
    clickGroup(s, QStringLiteral("<Global>Staff"));

    // 26 letters and 10 digits make 36 characters, one over the limit; the cut drops the final 9.
    const QString name36 = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    const QString kept35 = name36.left(35);
    // After 34 letters this character fills units 35 and 36. A cut at 35 would keep half of it, so
    // the whole character has to go and 34 letters remain.
    const QString clef = QStringLiteral("\U0001D11E"); // two UTF-16 units
    const QString duplicate = QStringLiteral("Duplicate Group Found: The Group you attempted to create already exists");
    const QString hidden = QStringLiteral(
        "Tallyvane: A group name cannot contain <Users> or <Special>: such a group could not be listed.");
    struct Case {
        const char* name;
        std::optional<QString> typed;
        std::vector<Answer> answers;
        QStringList shown; // "title: text" of each message
        QString created;   // the stored name, "" when nothing is written
    };
    // The typed name is trimmed before it is compared or stored: " Sales " counts as Sales. It is
    // trimmed again after a cut: 34 letters, a blank and "dd" are 37 units, the cut at 35 ends in
    // the blank, and 34 letters are stored. The question already shows the name as it will be
    // stored.
    const Case cases[] = {
        {"blanks only", QStringLiteral("   "), {}, {}, {}},
        {"cancelled", std::nullopt, {}, {}, {}},
        {"36 characters, Yes",
         name36,
         {Answer::Yes},
         {kTitle + ": " + cutQuestion("group name", "Group Name", 35, kept35)},
         "<Custom>" + kept35},
        {"36 characters, No",
         name36,
         {Answer::No},
         {kTitle + ": " + cutQuestion("group name", "Group Name", 35, kept35)},
         {}},
        {"a duplicate", QStringLiteral(" Sales "), {Answer::Ok}, {duplicate}, {}},
        {"a duplicate in other ASCII case", QStringLiteral("SALES"), {Answer::Ok}, {duplicate}, {}},
        {"quotes, brackets, an ampersand",
         QStringLiteral("O'Brien's [Team] & Co"),
         {},
         {},
         "<Custom>O'Brien's [Team] & Co"},
        {"non-ASCII letters", QStringLiteral("Ärzte"), {}, {}, QStringLiteral("<Custom>Ärzte")},
        {"a cut splitting a character",
         QString(34, QLatin1Char('a')) + clef,
         {Answer::Yes},
         {kTitle + ": " + cutQuestion("group name", "Group Name", 35, QString(34, QLatin1Char('a')))},
         "<Custom>" + QString(34, QLatin1Char('a'))},
        {"a cut ending in a blank",
         QString(34, QLatin1Char('c')) + QStringLiteral(" dd"),
         {Answer::Yes},
         {kTitle + ": " + cutQuestion("group name", "Group Name", 35, QString(34, QLatin1Char('c')))},
         "<Custom>" + QString(34, QLatin1Char('c'))},
        {"<Users> inside", QStringLiteral("a<Users>b"), {Answer::Ok}, {hidden}, {}},
        {"<special> in lower case", QStringLiteral("x<special>"), {Answer::Ok}, {hidden}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.prompts().clearRecords();
        // The answers must be queued before the click, since the messages are answered while the
        // click is still being handled.
        for (Answer a : c.answers)
            env.prompts().expect(a);
        answerOneLiner(c.typed);
        const QStringList before = groupTables();
        s.cbCreateGroup->click();

        EXPECT_EQ(promptTexts(), c.shown) << lines(promptTexts());
        QStringList expected = before;
        // A new group takes two rows: its name in CustomGroups and a member called Null in
        // Relation, which marks a group without members. Comparing the whole tables also shows
        // that no other row was changed.
        if (!c.created.isEmpty())
            expected << "CustomGroups:" + c.created << "Relation:" + c.created + "|Null";
        EXPECT_EQ(groupTables(), sorted(expected)) << lines(groupTables());
        EXPECT_FALSE(db().inTransaction());
        EXPECT_FALSE(Forms::isLoaded<frmOneLiner>());
        // The highlight stays; a new group is listed in both lists and found again with no member shown.
        EXPECT_EQ(s.CurrentGroupKey, QStringLiteral("<Global>Staff"));
        EXPECT_EQ(listed(pickList().Entries()), listed(s.GroupItems()));
        // The Null row must not appear as a member. The click back on the global group restores
        // the highlight that the next case checks.
        if (!c.created.isEmpty()) {
            clickGroup(s, c.created);
            EXPECT_EQ(s.CurrentGroupKey, c.created);
            EXPECT_TRUE(s.UserItems().names().isEmpty());
            clickGroup(s, QStringLiteral("<Global>Staff"));
        }
    }
}

TEST_F(GroupCommandsTest, CreateCustomUser) {
    // No group to put a user in: the message, and no pop-up.
    {
        // The screen is built while there are no groups. It is unloaded at the end of the block
        // and its deferred deletion carried out at once, so the next screen() builds a new one
        // that reads the groups added in between.
        frmGrpUsers& s = screen();
        // With no answer installed for the one-line pop-up, this step holds only if the command
        // stops at its message.
        noOneLiner();
        env.prompts().expect(Answer::Ok);
        s.cmdCreateUser->click();
        EXPECT_EQ(promptTexts(), QStringList{"Tallyvane: There are no groups to add users to."});
        Forms::unload(s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The two members differ in where they are stored: alice is in Relation alone, bob in
    // CustomRelation as well. Both must be recognised as members already.
    addGroup(QStringLiteral("<Global>Staff"), {QStringLiteral("alice")}); // by synchronisation
    addGroup(QStringLiteral("<Custom>Team"));
    addHandMade(QStringLiteral("<Custom>Team"), QStringLiteral("bob"));
    frmGrpUsers& s = screen();

    // The last letter differs, so a cut one place too late would show a v at the end of the name.
    const QString long51 = QString(50, QLatin1Char('u')) + QLatin1Char('v');
    const QString nullUser =
        QStringLiteral("Tallyvane: A user cannot be named Null: the name marks a group without members.");
    struct Case {
        const char* name;
        const char* group;
        std::optional<QString> typed;
        std::vector<Answer> answers;
        QStringList shown;
        QString added; // "" when nothing is written
    };
    // Typing a present member is accepted silently and writes nothing, in whatever case it is
    // typed and whichever way the member came in. Null is refused in either case of letters, as a
    // stored user of that name would read as the mark of an empty group.
    const Case cases[] = {
        {"a member by hand", "<Custom>Team", QStringLiteral("bob"), {}, {}, {}},
        {"a member by hand, other case", "<Custom>Team", QStringLiteral("BOB"), {}, {}, {}},
        {"a member by synchronisation", "<Global>Staff", QStringLiteral(" alice "), {}, {}, {}},
        {"a new user", "<Global>Staff", QStringLiteral("carol"), {}, {}, QStringLiteral("carol")},
        {"51 characters, Yes",
         "<Custom>Team",
         long51,
         {Answer::Yes},
         {kTitle + ": " + cutQuestion("User Name", "User Name", 50, long51.left(50))},
         long51.left(50)},
        {"51 characters, No",
         "<Global>Staff",
         long51,
         {Answer::No},
         {kTitle + ": " + cutQuestion("User Name", "User Name", 50, long51.left(50))},
         {}},
        {"Null", "<Custom>Team", QStringLiteral("Null"), {Answer::Ok}, {nullUser}, {}},
        {"null in lower case", "<Global>Staff", QStringLiteral("null"), {Answer::Ok}, {nullUser}, {}},
        {"cancelled", "<Custom>Team", std::nullopt, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString group = QLatin1String(c.group);
        // The user goes into the current group, so the click has to come before the command.
        clickGroup(s, group);
        env.prompts().clearRecords();
        for (Answer a : c.answers)
            env.prompts().expect(a);
        answerOneLiner(c.typed);
        const QStringList before = groupTables();
        s.cmdCreateUser->click();

        EXPECT_EQ(promptTexts(), c.shown) << lines(promptTexts());
        QStringList expected = before;
        // A user added by hand is written to both tables, even in a global group. The row in
        // CustomRelation is what lets an update tell this member from one that came from the
        // directory.
        if (!c.added.isEmpty())
            expected << "CustomRelation:" + group + "|" + c.added << "Relation:" + group + "|" + c.added;
        EXPECT_EQ(groupTables(), sorted(expected)) << lines(groupTables());
        // The list shown must agree with the table whether or not the case wrote something.
        EXPECT_EQ(s.UserItems().names(), members(QStringLiteral("Relation"), group));
        EXPECT_FALSE(Forms::isLoaded<frmOneLiner>());
    }
}

TEST_F(GroupCommandsTest, CheckedUsersAcrossGroupsGoIntoTheChosenGroup) {
    const QString g1 = QStringLiteral("<Custom>G1"), g2 = QStringLiteral("<Custom>G2"),
                  g3 = QStringLiteral("<Custom>G3");
    addGroup(g1, {QStringLiteral("A"), QStringLiteral("X")});
    addGroup(g2, {QStringLiteral("A"), QStringLiteral("B")});
    // G3 starts as an empty group, with nothing but the Null mark. Adding members leaves that mark
    // in place, hence A, B and Null further down.
    addGroup(g3, {QStringLiteral("Null")});
    frmGrpUsers& s = screen();
    // The mode comes first: ticks are gathered in check-box mode, and the add button works on
    // them.
    s.optCopyEditMode[1]->click();
    ASSERT_TRUE(s.CheckBoxMode());
    EXPECT_TRUE(s.cbAddtoGroup->isEnabled());

    // A in group 1, B in group 2; A is shown ticked in group 2 as well.
    clickGroup(s, g1);
    clickUser(s, QStringLiteral("A"));
    // A tick joins SelectedUsers when the group is left or the add button is pressed, not at the
    // click on the user. Leaving G1 gathers A; B, ticked next in G2, is still missing until the
    // add button is clicked.
    clickGroup(s, g2);
    EXPECT_EQ(s.SelectedUsers, QStringList{QStringLiteral("A")});
    EXPECT_EQ(checkedUsers(s), QStringList{QStringLiteral("A")});
    clickUser(s, QStringLiteral("B"));

    // The pick list left by its exit button: nothing is written, the highlight stays, the ticks are gathered.
    answerPickList(QString());
    const QStringList before = groupTables();
    // The ticks are gathered before the pick list opens, so B joins the selection although the
    // list is then abandoned.
    s.cbAddtoGroup->click();
    EXPECT_EQ(groupTables(), before);
    EXPECT_EQ(s.CurrentGroupKey, g2);
    EXPECT_EQ(s.SelectedUsers, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    answerPickList(g3);
    s.cbAddtoGroup->click();
    // The selection holds names, not pairs of group and user: A belongs to G1 and G2 but arrives
    // in G3 once.
    EXPECT_EQ(members(QStringLiteral("CustomRelation"), g3), (QStringList{"A", "B"}));
    EXPECT_EQ(members(QStringLiteral("Relation"), g3), (QStringList{"A", "B", "Null"}));
    // The chosen group is highlighted, bold and listed with the added users ticked; the selection stays.
    EXPECT_EQ(s.CurrentGroupKey, g3);
    EXPECT_EQ(s.HighlightedGroupRow(), s.GroupItems().rowOfKey(g3));
    EXPECT_EQ(boldRows(s.GroupItems()), std::vector<int>{s.GroupItems().rowOfKey(g3)});
    EXPECT_EQ(checkedUsers(s), (QStringList{"A", "B"}));
    EXPECT_EQ(s.SelectedUsers, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    // The same add again writes nothing.
    const QStringList once = groupTables();
    // The pick list's answer stays installed, so it names G3 again. A and B are members by now,
    // and no second rows may appear.
    s.cbAddtoGroup->click();
    EXPECT_EQ(groupTables(), once);

    // A cleared in group 2 leaves the selection when another group is clicked.
    clickGroup(s, g2);
    // The click turns the tick of A off. Only leaving G2 takes A out of the selection, which
    // leaves B; G1 holds A and X, so nothing is ticked there.
    clickUser(s, QStringLiteral("A"));
    clickGroup(s, g1);
    EXPECT_EQ(s.SelectedUsers, QStringList{QStringLiteral("B")});
    EXPECT_TRUE(checkedUsers(s).isEmpty());

    // An empty selection: the chosen group becomes the listed one, nothing is written.
    s.cbClearAllSelections->click();
    // Clearing acts at once, without a change of group.
    EXPECT_TRUE(s.SelectedUsers.isEmpty());
    answerPickList(g2);
    s.cbAddtoGroup->click();
    EXPECT_EQ(groupTables(), once);
    EXPECT_EQ(s.CurrentGroupKey, g2);
    EXPECT_EQ(s.UserItems().names(), (QStringList{"A", "B"}));
    EXPECT_EQ(boldRows(s.GroupItems()), std::vector<int>{s.GroupItems().rowOfKey(g2)});
}

// The screen stays in drag mode here, so the removal works on highlighted rows and not on ticks.
TEST_F(GroupCommandsTest, RemoveUsersAndGroupsOfEveryKind) {
    addGroup(QStringLiteral("<Custom>Team"), {QStringLiteral("Null")});
    addHandMade(QStringLiteral("<Custom>Team"), QStringLiteral("ann"));
    addHandMade(QStringLiteral("<Custom>Team"), QStringLiteral("bo'b"));
    addGroup(QStringLiteral("<Global>Staff"), {QStringLiteral("cy"), QStringLiteral("di")});
    addHandMade(QStringLiteral("<Global>Staff"), QStringLiteral("ed"));
    addGroup(QStringLiteral("<Local> Print"), {QStringLiteral("fay")});
    frmGrpUsers& s = screen();

    // Users: those highlighted, from both tables; the others stay.
    clickGroup(s, QStringLiteral("<Global>Staff"));
    // cy has a row in Relation alone, ed one in each table. Both must go completely, or ed would
    // come back with the next update.
    highlightUsers(s, {QStringLiteral("cy"), QStringLiteral("ed")});
    s.cbRemoveFromGroup->click();
    EXPECT_EQ(members(QStringLiteral("Relation"), QStringLiteral("<Global>Staff")), QStringList{"di"});
    EXPECT_TRUE(members(QStringLiteral("CustomRelation"), QStringLiteral("<Global>Staff")).isEmpty());
    EXPECT_EQ(s.UserItems().names(), QStringList{"di"});
    EXPECT_TRUE(s.SelectedUsers.isEmpty());
    clickGroup(s, QStringLiteral("<Custom>Team"));
    // The quote in the name must reach the tables as data; taken as the end of a text it would
    // break the statement.
    highlightUsers(s, {QStringLiteral("bo'b")});
    s.cbRemoveFromGroup->click();
    // The Null mark is not a member, so the removal leaves it, and the group would survive the
    // loss of its last member.
    EXPECT_EQ(members(QStringLiteral("Relation"), QStringLiteral("<Custom>Team")), (QStringList{"Null", "ann"}));
    // Nothing highlighted: nothing removed.
    const QStringList kept = groupTables();
    s.lvUsers->clearSelection();
    s.cbRemoveFromGroup->click();
    EXPECT_EQ(groupTables(), kept);

    // Groups: No keeps it; Yes removes every row of it, whatever its kind.
    for (const char* key : {"<Custom>Team", "<Global>Staff", "<Local> Print"}) {
        SCOPED_TRACE(key);
        clickGroup(s, QLatin1String(key));
        // The question names the group by the text of its row, which is read now because the row
        // is gone after the Yes.
        const QString text = s.GroupItems().item(s.GroupItems().rowOfKey(QLatin1String(key))).text;
        env.prompts().clearRecords();
        env.prompts().expect(Answer::No);
        const QStringList before = groupTables();
        s.cbRemoveGroup->click();
        EXPECT_EQ(groupTables(), before);
        EXPECT_EQ(
            promptTexts(),
            QStringList{"Group Deletion Confirmation: Are you sure you want to delete the Group : " + text + " ?"});
        // After a No the group is still the current one, so the second attempt needs no new click
        // on it.
        env.prompts().expect(Answer::Yes);
        s.cbRemoveGroup->click();
        // The key is searched for in the joined text of the group tables, so a row left in one of
        // them, membership or group list, is found.
        EXPECT_FALSE(groupTables().join(QLatin1Char('\n')).contains(QLatin1String(key))) << lines(groupTables());
        EXPECT_EQ(s.GroupItems().rowOfKey(QLatin1String(key)), -1);
    }
    EXPECT_EQ(s.GroupItems().rowCount(), 0);
    env.prompts().clearRecords();
    env.prompts().expect(Answer::Ok);
    // With an empty list the command gives a message in place of its question; the queued answer
    // is therefore Ok and not Yes or No.
    s.cbRemoveGroup->click();
    EXPECT_EQ(promptTexts(), QStringList{"Tallyvane: There are no more groups to remove."});
}

// The update and the rebuild against the in-memory directory.
class ResyncTest : public GroupCommandsTest {
protected:
    // Directory and tables agree at the start: pat and sam are in both. Each kind of group then
    // gets one member by hand whom the directory does not know, so a test can read from the names
    // which kinds a command has erased.
    void SetUp() override {
        GroupCommandsTest::SetUp();
        // The domain controller is named before a test builds its screen, so that global groups
        // can be used beside the local ones.
        PDCName = QStringLiteral("\\\\DC1");
        fake->addLocal(QStringLiteral("Printing"), {QStringLiteral("pat")});
        fake->addGlobal(QStringLiteral("Staff"), {QStringLiteral("sam")});
        addGroup(QStringLiteral("<Local> Printing"), {QStringLiteral("pat")});
        addGroup(QStringLiteral("<Global>Staff"), {QStringLiteral("sam")});
        addHandMade(QStringLiteral("<Local> Printing"), QStringLiteral("hand-local"));
        addHandMade(QStringLiteral("<Global>Staff"), QStringLiteral("hand-global"));
        addGroup(QStringLiteral("<Custom>Team"));
        addHandMade(QStringLiteral("<Custom>Team"), QStringLiteral("hand-custom"));
    }
    QStringList handMade() { return rows(QStringLiteral("select GroupName, UserName from CustomRelation")); }
};

TEST_F(ResyncTest, UpdateKeepsCustomGroupsAndHandMadeMemberships) {
    frmMainMenu& main = Forms::get<frmMainMenu>();
    frmGrpUsers& s = screen();
    // This choice covers global and local groups together, so the update rewrites both kinds.
    s.optGroupType[2]->click();
    // While the synchronisation waits: the wait text shown and the main window disabled.
    QStringList seen;
    // The handler samples the wait window each time events are processed during the command. It
    // refers to locals of this test, so it is taken off again right after the click.
    env.clock().onProcessEvents = [&] {
        if (Forms::isLoaded<frmWaiting>())
            seen << Forms::get<frmWaiting>().lblInfo->text() + (main.isEnabled() ? "" : " (main disabled)");
    };
    // The group enters the directory after the screen was filled, so it can reach the list only
    // through the update.
    fake->addGlobal(QStringLiteral("New"), {QStringLiteral("nia")});
    s.cmdResyncGroups->click();
    env.clock().onProcessEvents = nullptr;

    // value(0) gives an empty text when nothing was seen, so a wait window that never appeared
    // fails the comparison and does not crash the test.
    EXPECT_EQ(seen.value(0), QStringLiteral("Updating Global and Local Group List... (main disabled)"));
    EXPECT_FALSE(Forms::isLoaded<frmWaiting>());
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(handMade(),
              (QStringList{"<Custom>Team|hand-custom", "<Global>Staff|hand-global", "<Local> Printing|hand-local"}));
    // Relation is rewritten from the directory, which knows sam alone; hand-global is there
    // because the rows of CustomRelation are carried over.
    EXPECT_EQ(members(QStringLiteral("Relation"), QStringLiteral("<Global>Staff")),
              (QStringList{"hand-global", "sam"}));
    EXPECT_EQ(members(QStringLiteral("Relation"), QStringLiteral("<Custom>Team")), QStringList{"hand-custom"});
    // The lists are refilled: the new group is listed.
    EXPECT_GE(s.GroupItems().rowOfKey(QStringLiteral("<Global>New")), 0);
}

TEST_F(ResyncTest, RebuildErasesOnlyTheRewrittenKindsHandMadeMemberships) {
    frmGrpUsers& s = screen();
    // The choice limits what a rebuild may erase: global and custom groups have to come through it
    // with their members.
    s.optGroupType[1]->click(); // local groups only
    // No: nothing at all.
    fake->calls.clear();
    env.prompts().expect(Answer::No);
    const QStringList before = groupTables();
    s.cbReinitializeGroups->click();
    EXPECT_EQ(groupTables(), before);
    // The question comes before any work: after a No the directory has not even been asked.
    EXPECT_TRUE(fake->calls.isEmpty()) << lines(fake->calls);

    env.prompts().clearRecords();
    env.prompts().expect(Answer::Yes);
    // With this group current, the member list shows whether it was refilled: hand-local was in it
    // before the rebuild, and pat alone may remain.
    clickGroup(s, QStringLiteral("<Local> Printing"));
    s.cbReinitializeGroups->click();
    EXPECT_EQ(promptTexts(),
              QStringList{"Tallyvane: Are you sure you want to erase and recreate all Tallyvane Groups?"});
    // Of the three members added by hand just the local one is gone, which sets the rebuild apart
    // from the update, where all three stay.
    EXPECT_EQ(handMade(), (QStringList{"<Custom>Team|hand-custom", "<Global>Staff|hand-global"}));
    EXPECT_EQ(members(QStringLiteral("Relation"), QStringLiteral("<Local> Printing")), QStringList{"pat"});
    EXPECT_EQ(members(QStringLiteral("Relation"), QStringLiteral("<Global>Staff")),
              (QStringList{"hand-global", "sam"}));
    // Both lists are refilled.
    EXPECT_EQ(s.UserItems().names(), QStringList{"pat"});
}

TEST_F(ResyncTest, AFailingEnumerationChangesNoTable) {
    frmGrpUsers& s = screen();
    s.optGroupType[2]->click();
    // Only the local groups fail, while the global ones could still be read. Nothing may be
    // written from such a half result. The setting holds for both passes of the loop.
    fake->failWith[FakeAccountDirectory::Call::LocalGroups] = 1722;
    const QStringList before = groupTables();
    for (bool rebuild : {false, true}) {
        SCOPED_TRACE(rebuild);
        // The rebuild asks before it starts, so its Yes has to stand in the queue ahead of the Ok
        // for the error message.
        if (rebuild)
            env.prompts().expect(Answer::Yes);
        env.prompts().expect(Answer::Ok); // "Global Groups cannot be obtained. ..."
        (rebuild ? s.cbReinitializeGroups : s.cmdResyncGroups)->click();
        // On the second pass this also covers the erasing: a confirmed rebuild that cannot read
        // the directory must still leave the members added by hand.
        EXPECT_EQ(groupTables(), before);
        EXPECT_FALSE(Forms::isLoaded<frmWaiting>());
    }
}

TEST_F(ResyncTest, ALoadedWaitWindowIsOnlyBroughtForward) {
    frmGrpUsers& s = screen();
    // The wait window is loaded here in the role of another operation at work. It is not shown
    // yet, so its being visible at the end proves that the commands brought it forward.
    frmWaiting& w = Forms::get<frmWaiting>();
    w.lblInfo->setText(QStringLiteral("another operation"));
    fake->calls.clear();
    const QStringList before = groupTables();
    // No answer is queued for either command; both must stop before a question and before a call
    // to the directory.
    s.cmdResyncGroups->click();
    s.cbReinitializeGroups->click(); // no question either
    EXPECT_EQ(groupTables(), before);
    EXPECT_TRUE(fake->calls.isEmpty()) << lines(fake->calls);
    EXPECT_TRUE(Forms::isLoaded<frmWaiting>());
    EXPECT_TRUE(w.isVisible());
    // The text set above is still there, so neither command put its own wait text over that of the
    // running operation.
    EXPECT_EQ(w.lblInfo->text(), QStringLiteral("another operation"));
}

// Each writing command with its last write refused by a trigger: nothing of it stays, one report, no
// transaction left open.
TEST_F(GroupCommandsTest, AFailingLastWriteLeavesTheTablesAsTheyWere) {
    const QString team = QStringLiteral("<Custom>Team"), staff = QStringLiteral("<Global>Staff");
    addGroup(team, {QStringLiteral("Null")});
    addGroup(staff, {QStringLiteral("amy"), QStringLiteral("ben")});
    // cid has a row in both tables, so removing or copying this user involves more than one write.
    addHandMade(staff, QStringLiteral("cid"));
    frmGrpUsers& s = screen();

    // The trigger text is put between the trigger's name and its body, so it holds the event, the
    // table and an optional condition.
    struct Case {
        const char* name;
        const char* trigger;
        std::function<void()> act; // queues its own answers before the report's
        const char* tag;
    };
    // Each trigger lets the earlier writes of its command through and stops the last. Adding amy
    // and ben, for example, fails at ben, so the rows already written for amy have to disappear
    // again. As every case must leave the tables unchanged, all of them start from the same data.
    const Case cases[] = {
        {"Create Custom Group", "before insert on Relation when new.UserName = 'Null'",
         [&] {
             answerOneLiner(QStringLiteral("New"));
             s.cbCreateGroup->click();
         },
         "FGU:8"},
        {"Create Custom User", "before insert on Relation when new.UserName = 'zoe'",
         [&] {
             clickGroup(s, team);
             answerOneLiner(QStringLiteral("zoe"));
             s.cmdCreateUser->click();
         },
         "FGU:16"},
        {"Add Checked Users", "before insert on Relation when new.UserName = 'ben'",
         [&] {
             s.optCopyEditMode[1]->click();
             clickGroup(s, staff);
             s.cbSelectUsersInGroup->click();
             answerPickList(team);
             s.cbAddtoGroup->click();
             // Back to drag mode, because a later case removes highlighted users.
             s.optCopyEditMode[0]->click();
         },
         "FGU:21"},
        {"a drop of users", "before insert on Relation when new.UserName = 'cid'",
         [&] {
             // The drop is handed straight to the screen with its source group and names, without
             // a real drag by mouse.
             s.DropOnGroup({groups::DragPayload::Kind::Users, staff, {"amy", "ben", "cid"}}, team);
         },
         "FGU:21"},
        {"Remove Users", "before delete on Relation when old.UserName = 'cid'",
         [&] {
             clickGroup(s, staff);
             highlightUsers(s, {QStringLiteral("amy"), QStringLiteral("cid")});
             s.cbRemoveFromGroup->click();
         },
         "FGU:10"},
        {"Remove Group", "before delete on GlobalGroups",
         [&] {
             clickGroup(s, staff);
             // Here the confirmation comes before the report, so this case queues both answers
             // itself, and the loop leaves out its own Ok for it.
             env.prompts().expect(Answer::Yes).expect(Answer::Ok);
             s.cbRemoveGroup->click();
         },
         "FGU:11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A temporary trigger belongs to the connection that creates it, so it must be made on the
        // one the screen writes through. The abort undoes the refused statement alone and leaves
        // the transaction open with its earlier writes; taking those back is left to the command.
        exec(QStringLiteral("Create temp trigger Refuse %1 begin select raise(abort, 'refused'); end")
                 .arg(QLatin1String(c.trigger)));
        env.eventLog().entries.clear();
        if (QLatin1String(c.tag) != QLatin1String("FGU:11"))
            env.prompts().expect(Answer::Ok); // the one report
        const QStringList before = groupTables();
        c.act();
        EXPECT_EQ(groupTables(), before) << lines(groupTables());
        EXPECT_EQ(env.eventLog().entries.size(), 1u) << lines(env.eventLog().texts());
        EXPECT_EQ(reports(QLatin1String(c.tag)), 1) << lines(env.eventLog().texts());
        EXPECT_FALSE(db().inTransaction());
        // An answer left over would mean that the report, or the question before it, was not
        // shown.
        EXPECT_EQ(env.prompts().remaining(), 0);
        // The name is used again by the next case, and a trigger left behind would refuse writes
        // there as well.
        exec(QStringLiteral("Drop trigger Refuse"));
    }
}

} // namespace
} // namespace tv::grouptest
