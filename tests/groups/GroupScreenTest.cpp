// The group management screen on a real plog.mdb: the group and member lists, the highlight across refills, the
// group type from the domain role, the start-up switch, and how the main window opens it.
#include "GroupScreenFixture.h"
#include "startup/frmMainMenu.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>

namespace tv::grouptest {
namespace {

const QString kNoControllerTip =
    QStringLiteral("Only Local Groups are enabled as Tallyvane is unable to locate the PDC.");

// The entries are joined into one text so that a test can count an error code over the whole log
// with a single call.
QString errors(TestEnv& env) {
    return env.eventLog().texts().join(QLatin1Char('\n'));
}

// The named controls in the order Tab visits them, starting at the first.
QStringList tabOrder(QWidget* first, const QWidget* window) {
    QStringList out;
    QWidget* w = first;
    // The focus chain is a ring, so the walk ends when it is back at the first widget; the test
    // stands at the bottom because the start would otherwise end the loop at once.
    do {
        // Unnamed widgets and those of another top-level window are also in the chain and are
        // passed over; the bitwise & binds tighter than &&, so the focus test needs no brackets.
        if (w->focusPolicy() & Qt::TabFocus && !w->objectName().isEmpty() && w->window() == window)
            out << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first);
    return out;
}

TEST_F(GroupScreenTest, ControlsStandAtTheirPlacesInTabOrder) {
    frmGrpUsers& s = screen();
    // Each radio button of a group appears by itself, because the walk follows the focus chain and
    // not the real key presses, where a group would take one stop.
    EXPECT_EQ(tabOrder(s.cbCreateGroup, &s),
              (QStringList{"cbCreateGroup", "cbRemoveGroup", "cmdResyncGroups", "cbReinitializeGroups", "cmdCreateUser",
                           "cbAddtoGroup", "cbRemoveFromGroup", "cbSelectUsersInGroup", "cbClearAllSelections",
                           "cboxResyncGroupsOnStartUp", "optGroupType(0)", "optGroupType(1)", "optGroupType(2)",
                           "lvGroups", "lvUsers", "optCopyEditMode(0)", "optCopyEditMode(1)"}));
    // The walk starts at cmdExitPopUp, so the result also fixes which control comes first in the
    // pop-up.
    frmAddCheckedGroup& p = pickList();
    EXPECT_EQ(tabOrder(p.cmdExitPopUp, &p), (QStringList{"cmdExitPopUp", "cbSubmit", "lvGroups"}));

    // Twips from the top left of the parent: a control inside a frame, and the frame.
    EXPECT_EQ(s.optGroupType[1]->geometry(), QRect(twipsToPixels(1200), 0, twipsToPixels(975), twipsToPixels(255)));
    EXPECT_EQ(s.fraGroupType->geometry(),
              QRect(twipsToPixels(600), twipsToPixels(6000), twipsToPixels(3495), twipsToPixels(255)));
    // The blank after the closing bracket belongs to the text and is compared too.
    EXPECT_TRUE(s.lblPopUpDescription[1]->toolTip().endsWith(QStringLiteral("[Add Checked Users to Group] ")));
    // Drag-and-drop mode as loaded: every command but the one of check-box mode.
    for (QWidget* w : {static_cast<QWidget*>(s.cbCreateGroup), static_cast<QWidget*>(s.cbClearAllSelections),
                       static_cast<QWidget*>(s.optCopyEditMode[1]), static_cast<QWidget*>(s.imgTrashCan),
                       static_cast<QWidget*>(s.cboxResyncGroupsOnStartUp)})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // Option 0 is the drag-and-drop mode; cbAddtoGroup acts on checked users and therefore stays
    // disabled until the other mode is chosen.
    EXPECT_TRUE(s.optCopyEditMode[0]->isChecked());
    EXPECT_FALSE(s.cbAddtoGroup->isEnabled());
}

// Rows are added out of order and with prefixes that must not be listed, so both the sorting
// inside each kind and the filter are put to the test.
TEST_F(GroupScreenTest, ListsCustomThenGlobalThenLocalGroupsInBothLists) {
    addGroup(QStringLiteral("<Custom>Zeta"));
    addGroup(QStringLiteral("<Custom>Sales"), {QStringLiteral("bob")});
    addGroup(QStringLiteral("<Special> Everyone"));
    addGroup(QStringLiteral("<Custom>a<Users>b"));
    addGroup(QStringLiteral("<Local> Administrators"), {QStringLiteral("root")});
    addGroup(QStringLiteral("<Global>Domain Users"), {QStringLiteral("alice"), QStringLiteral("bob")});
    addGroup(QStringLiteral("<Users> alice"), {QStringLiteral("alice")});
    addGroup(QStringLiteral("<Global>Accounting"));
    addGroup(QStringLiteral("<CG>Old custom"));

    frmGrpUsers& s = screen();
    // Picture 3 is a custom group, 1 a global and 2 a local one, and the full stored name is the
    // key. A custom text keeps a leading blank, so <Custom>Sales gives " Sales", while <Local>
    // Administrators loses its blank. The <Special>, <Users> and <CG> rows are left out, and so is
    // the custom name that has <Users> in its middle.
    const QStringList expected = {
        QStringLiteral(" Sales|3|<Custom>Sales"),
        QStringLiteral(" Zeta|3|<Custom>Zeta"),
        QStringLiteral("Accounting|1|<Global>Accounting"),
        QStringLiteral("Domain Users|1|<Global>Domain Users"),
        QStringLiteral("Administrators|2|<Local> Administrators"),
    };
    EXPECT_EQ(listed(s.GroupItems()), expected) << lines(listed(s.GroupItems()));
    EXPECT_EQ(listed(pickList().Entries()), expected);
    // The first group is highlighted, bold and listed.
    EXPECT_EQ(s.HighlightedGroupRow(), 0);
    EXPECT_EQ(boldRows(s.GroupItems()), std::vector<int>{0});
    // The highlight is expected on the first row in list order, Sales, although Zeta was inserted
    // before it.
    EXPECT_EQ(s.CurrentGroupKey, QStringLiteral("<Custom>Sales"));
    EXPECT_EQ(s.UserItems().names(), QStringList{QStringLiteral("bob")});
    // The pop-up is loaded, hidden, without a highlight of its own.
    EXPECT_TRUE(Forms::isLoaded<frmAddCheckedGroup>());
    EXPECT_FALSE(pickList().isVisible());
    // Position 0 means that nothing is selected here, unlike the row numbers of the main list,
    // where 0 is the first group.
    EXPECT_EQ(pickList().SelectedPosition(), 0);
}

TEST_F(GroupScreenTest, EveryNameIsListedWithItsMembers) {
    // The blanks around zed matter twice: they put it before amy in the stored order, and they
    // have to be gone in the list. Null marks a group without members and must not appear as a
    // user.
    const QStringList members = {QStringLiteral("  zed  "), QStringLiteral("amy"), QStringLiteral("Null")};
    // The names carry a quote, brackets, an ampersand, an inner <EU>, umlauts, an accent, a
    // character outside the 16-bit range and a 42-character name, so that lookup by key is tried
    // with each of them.
    const QStringList names = {
        QStringLiteral("<Custom>Sales'"),
        QStringLiteral("<Custom>[R&D] <EU>"),
        QStringLiteral("<Global>Ärzte"),
        QStringLiteral("<Local> José"),
        QStringLiteral("<Custom>Noten \U0001D11E"),
        QStringLiteral("<Global>") + QString(42, QLatin1Char('x')),
    };
    for (const QString& n : names)
        addGroup(n, members);
    addGroup(QStringLiteral("<Custom>Lower"), {QStringLiteral("null")});

    frmGrpUsers& s = screen();
    ASSERT_EQ(s.GroupItems().rowCount(), names.size() + 1);
    // Just the leading <Custom> is turned into the blank; the later <EU> is part of the name and
    // stays.
    EXPECT_EQ(s.GroupItems().item(s.GroupItems().rowOfKey(names[1])).text, QStringLiteral(" [R&D] <EU>"));
    auto membersOf = [&](const QString& key) {
        // The row is looked up by key because the list is sorted and a position in names says
        // nothing about the row; the member list is then filled for the highlighted group.
        s.HighlightGroupRow(s.GroupItems().rowOfKey(key));
        s.PopulateUserList();
        EXPECT_EQ(s.CurrentGroupKey, key);
        return s.UserItems().names();
    };
    // Ordered by the stored names, shown without their blanks; only the exact "Null" is the placeholder.
    for (const QString& n : names)
        EXPECT_EQ(membersOf(n), (QStringList{QStringLiteral("zed"), QStringLiteral("amy")})) << n.toStdString();
    // Written in lower case, null is an ordinary user name, so the comparison with the placeholder
    // has to respect case.
    EXPECT_EQ(membersOf(QStringLiteral("<Custom>Lower")), QStringList{QStringLiteral("null")});
}

TEST_F(GroupScreenTest, HighlightSurvivesARefillWhileItsGroupIsListed) {
    ModelCheck check;
    // The prefix <Custom> has eight characters, so g[8] is the group's letter: <Custom>B gets the
    // one member uB, which shows whose members are listed.
    for (const char* g : {"<Custom>A", "<Custom>B", "<Custom>C"})
        addGroup(QString::fromLatin1(g), {QStringLiteral("u") + QLatin1Char(g[8])});
    frmGrpUsers& s = screen();
    // The testers are attached before the first refill, so wrong row signals in any of the refills
    // below end up in check.failures().
    check.watch(&s.GroupItems());
    check.watch(&s.UserItems());
    check.watch(&pickList().Entries());

    // Row 1 is chosen because a refill that lost the highlight would fall back to row 0 and be
    // noticed.
    s.HighlightGroupRow(1);
    s.FillGroupLists();
    EXPECT_EQ(s.HighlightedGroupRow(), 1);
    EXPECT_EQ(boldRows(s.GroupItems()), std::vector<int>{1});
    EXPECT_EQ(s.CurrentGroupKey, QStringLiteral("<Custom>B"));
    s.PopulateUserList();
    EXPECT_EQ(s.UserItems().names(), QStringList{QStringLiteral("uB")});

    // With B gone the remembered key matches no row, and the highlight, the bold row and the key
    // all move to the first group, A.
    exec(QStringLiteral("Delete from CustomGroups where GroupName = '<Custom>B'"));
    s.FillGroupLists();
    EXPECT_EQ(s.HighlightedGroupRow(), 0);
    EXPECT_EQ(boldRows(s.GroupItems()), std::vector<int>{0});
    EXPECT_EQ(s.CurrentGroupKey, QStringLiteral("<Custom>A"));
    EXPECT_EQ(listed(pickList().Entries()), listed(s.GroupItems()));

    // No groups: both lists and the members empty, nothing highlighted, the key kept.
    exec(QStringLiteral("Delete from CustomGroups"));
    exec(QStringLiteral("Delete from Relation"));
    s.FillGroupLists();
    EXPECT_EQ(s.GroupItems().rowCount(), 0);
    EXPECT_EQ(pickList().Entries().rowCount(), 0);
    EXPECT_EQ(s.UserItems().rowCount(), 0);
    EXPECT_EQ(s.HighlightedGroupRow(), -1);
    EXPECT_EQ(s.CurrentGroupKey, QStringLiteral("<Custom>A"));
    // The kept key still names a group that is no longer there; filling the members for it has to
    // give an empty list and no error.
    s.PopulateUserList();
    EXPECT_EQ(s.UserItems().rowCount(), 0);
    // This comes last so that it covers the refill that moves the highlight as well as the one
    // that empties the lists.
    EXPECT_TRUE(check.failures().isEmpty()) << lines(check.failures());
}

TEST_F(GroupScreenTest, FailuresAreReportedOnceAndTheLoadGoesOn) {
    // A name in both tables is listed once; two of them give one report.
    for (const char* g : {"<Custom>Twice", "<Global>Also twice"}) {
        // The same key in both tables makes the second insertion into the list fail. Each of the
        // two groups does so once, yet the log may hold one report for them together.
        exec(QStringLiteral("Insert into CustomGroups (GroupName) Values ('%1')").arg(QLatin1String(g)));
        exec(QStringLiteral("Insert into GlobalGroups (GroupName) Values ('%1')").arg(QLatin1String(g)));
    }
    // Without Relation the member query fails too, which gives the second of the two expected
    // messages, logged under FGU:4.
    exec(QStringLiteral("Drop table Relation"));
    expectMessages(2);
    frmGrpUsers& s = screen();
    EXPECT_EQ(listed(s.GroupItems()), (QStringList{QStringLiteral(" Twice|3|<Custom>Twice"),
                                                   QStringLiteral("Also twice|1|<Global>Also twice")}));
    const QString log = errors(env);
    EXPECT_EQ(log.count(QStringLiteral("ErrorCode:FGU:3:N35602")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("ErrorCode:FGU:4:")), 1) << log.toStdString();
    // The set-up went on to the group type.
    EXPECT_TRUE(s.optGroupType[1]->isChecked());
    // The row held 2 before the load and there is no controller, so a stored 1 proves that the
    // group type step still ran after both errors.
    EXPECT_EQ(stored(QStringLiteral("GType")), QStringLiteral("1"));
}

TEST_F(GroupScreenTest, GroupTypeFollowsTheDomainRole) {
    // Each case sets the controller name, the server's role bits and the stored type, loads the
    // screen anew, and compares the options, the captions and the value written back.
    struct Case {
        const char* name;
        const char* pdc;
        uint32_t extraBits;
        std::optional<int> gtype; // nullopt: no StartUp row
        int checked;              // -1: none
        std::array<bool, 3> enabled;
        QString tip; // of the checked option
        const char *storedGType, *resyncCaption, *startUpLabel, *typeText;
        // Counts both the messages expected and the FGU:5.33 entries in the log.
        int reports;
    };
    // These tips are expected when the role limits nothing; the option for both kinds has none,
    // hence the empty third entry.
    const QString designTips[3] = {QStringLiteral("Current Domain's Global Groups"),
                                   QStringLiteral("This Machine's Local Groups"), QString()};
    const QString onController = QStringLiteral("Only Global Groups are enabled as Local Machine is registered as a ");
    // Without a controller a stored 2 is turned into 1 and just the local option is enabled; on a
    // primary or backup controller the result is 0, whatever was stored. A member server with a
    // controller keeps 0, 1 or 2. With no row no option is checked, the texts are those for global
    // groups, and two errors are reported. Button captions need && to show one ampersand, while
    // the start-up label takes a single one.
    const Case cases[] = {
        {"no controller",
         "",
         0,
         2,
         1,
         {false, true, false},
         kNoControllerTip,
         "1",
         "Update Local Groups",
         "Update Local Groups on Startup",
         "Local",
         0},
        {"primary controller",
         "\\\\DC1",
         servertype::DomainController,
         2,
         0,
         {true, false, false},
         onController + QStringLiteral("PDC"),
         "0",
         "Update Global Groups",
         "Update Global Groups on Startup",
         "Global",
         0},
        {"backup controller",
         "\\\\DC1",
         servertype::BackupDomainController,
         1,
         0,
         {true, false, false},
         onController + QStringLiteral("BDC"),
         "0",
         "Update Global Groups",
         "Update Global Groups on Startup",
         "Global",
         0},
        {"member, global",
         "\\\\DC1",
         0,
         0,
         0,
         {true, true, true},
         designTips[0],
         "0",
         "Update Global Groups",
         "Update Global Groups on Startup",
         "Global",
         0},
        {"member, local",
         "\\\\DC1",
         0,
         1,
         1,
         {true, true, true},
         designTips[1],
         "1",
         "Update Local Groups",
         "Update Local Groups on Startup",
         "Local",
         0},
        {"member, both",
         "\\\\DC1",
         0,
         2,
         2,
         {true, true, true},
         designTips[2],
         "2",
         "Update Global && Local Groups",
         "Update Global & Local Groups on Startup",
         "Global and Local",
         0},
        {"member without a row",
         "\\\\DC1",
         0,
         std::nullopt,
         -1,
         {true, true, true},
         QString(),
         "<no row>",
         "Update Global Groups",
         "Update Global Groups on Startup",
         "Global",
         2},
    };
    // The original bits are kept so that each case adds its role to the same base and not to the
    // bits of the case before.
    const uint32_t memberBits = fake->typeBits;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDCName = QString::fromLatin1(c.pdc);
        fake->typeBits = memberBits | c.extraBits;
        // This asks whether a type is given, not whether it is nonzero: the global case holds 0
        // and still has to be stored.
        if (c.gtype)
            setGroupType(*c.gtype);
        else
            exec(QStringLiteral("Delete from StartUp"));
        // Entries of the previous case would otherwise be counted in this one.
        env.eventLog().entries.clear();
        expectMessages(c.reports);

        frmGrpUsers& s = screen();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(s.optGroupType[size_t(i)]->isChecked(), i == c.checked) << i;
            EXPECT_EQ(s.optGroupType[size_t(i)]->isEnabled(), c.enabled[size_t(i)]) << i;
        }
        if (c.checked >= 0) {
            EXPECT_EQ(s.optGroupType[size_t(c.checked)]->toolTip(), c.tip);
        }
        EXPECT_EQ(stored(QStringLiteral("GType")), QLatin1String(c.storedGType));
        EXPECT_EQ(s.cmdResyncGroups->text(), QLatin1String(c.resyncCaption));
        EXPECT_EQ(s.lblGroupStartup->text(), QLatin1String(c.startUpLabel));
        EXPECT_EQ(s.GroupTypeText, QLatin1String(c.typeText));
        EXPECT_EQ(errors(env).count(QStringLiteral("ErrorCode:FGU:5.33:N3021")), c.reports);
        // The next screen() has to build a new form, since the role and the stored type are read
        // while it loads.
        Forms::unload<frmGrpUsers>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(GroupScreenTest, ChoosingAGroupTypeRelabelsAndStoresIt) {
    // With a controller known and no controller role, all three options are enabled; a click on a
    // disabled one would do nothing.
    PDCName = QStringLiteral("\\\\DC1");
    frmGrpUsers& s = screen();
    s.optGroupType[1]->click();
    EXPECT_EQ(s.cmdResyncGroups->text(), QStringLiteral("Update Local Groups"));
    EXPECT_EQ(s.cmdResyncGroups->toolTip(), QStringLiteral("Update Local Groups from Machine"));
    EXPECT_EQ(s.cbReinitializeGroups->text(), QStringLiteral("Rebuild Local Groups"));
    EXPECT_EQ(s.cbReinitializeGroups->toolTip(), QStringLiteral("Rebuild all Local Groups from Machine"));
    EXPECT_EQ(s.GroupTypeText, QStringLiteral("Local"));
    EXPECT_EQ(stored(QStringLiteral("GType")), QStringLiteral("1"));
    // Selecting from code runs nothing.
    s.optGroupType[2]->setChecked(true);
    // setChecked() emits toggled but not clicked, so an unchanged row and text show that the
    // storing hangs on the click alone.
    EXPECT_EQ(stored(QStringLiteral("GType")), QStringLiteral("1"));
    EXPECT_EQ(s.GroupTypeText, QStringLiteral("Local"));
}

TEST_F(GroupScreenTest, GroupTypeTextsComeFromTheLoadedLanguage) {
    // The language has to be loaded before the screen, which sets its captions while loading.
    loadLanguage(QStringLiteral("German"));
    PDCName = QStringLiteral("\\\\DC1");
    frmGrpUsers& s = screen();
    EXPECT_EQ(s.windowTitle(), QStringLiteral("Gruppenverwaltung"));
    // The stored type is 2, so the texts for both kinds appear first; the button needs the doubled
    // ampersand, the tooltip below does not.
    EXPECT_EQ(s.cmdResyncGroups->text(), QStringLiteral("Globale && lokale Gruppen aktualisieren"));
    EXPECT_EQ(s.cmdResyncGroups->toolTip(),
              QStringLiteral("Globale & lokale Gruppen aus Domäne und Computer aktualisieren"));
    EXPECT_EQ(s.cbReinitializeGroups->text(), QStringLiteral("Globale && lokale Gruppen neu aufbauen"));
    EXPECT_EQ(s.lblGroupStartup->text(), QStringLiteral("Global & lokal beim Start aktualisieren"));
    s.optGroupType[1]->click();
    EXPECT_EQ(s.cbReinitializeGroups->toolTip(), QStringLiteral("Alle lokalen Gruppen vom Computer neu aufbauen"));
    // GroupTypeText stays English under a German screen, so code that compares it does not depend
    // on the language.
    EXPECT_EQ(s.GroupTypeText, QStringLiteral("Local"));
}

TEST_F(GroupScreenTest, StartUpSwitchWritesThisServersRowAndTheMenuMark) {
    // The quotes test how the name gets into the SQL. The row is found by the machine name, so the
    // new name needs a StartUp row of its own.
    MachineName = QStringLiteral("O'Neil's PC");
    setGroupType(2);
    // A second server's row, with its switch on, shows whether the update is limited to this
    // server.
    exec(QStringLiteral(
        "Insert into StartUp (MName, GType, GroupSync, Ver, GMPopUp) Values ('OTHER', 2, '1', '5.72', 1)"));
    // Set before the screen loads, because the box takes its first state from it.
    SyncGroupsAtStartUp = true;
    frmMainMenu& main = Forms::get<frmMainMenu>();
    frmGrpUsers& s = screen();
    EXPECT_TRUE(s.cboxResyncGroupsOnStartUp->isChecked());
    EXPECT_EQ(stored(QStringLiteral("GroupSync")), QStringLiteral("1"));

    // The box starts checked, so the first click turns it off; the list holds the state after each
    // of the three clicks.
    for (bool on : {false, true, false}) {
        s.cboxResyncGroupsOnStartUp->click();
        EXPECT_EQ(stored(QStringLiteral("GroupSync")), on ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(SyncGroupsAtStartUp, on);
        EXPECT_EQ(main.mnuResyncGroups->isChecked(), on);
    }
    // This server's switch ended at 0, so the 1 here can remain only if the other row was not
    // touched.
    EXPECT_EQ(rows(QStringLiteral("select GroupSync from StartUp where MName='OTHER'")), QStringList{"1"});
}

TEST_F(GroupScreenTest, GroupManagementOpensTheScreenAndUpdateGroupsSetsItsBox) {
    frmMainMenu& main = Forms::get<frmMainMenu>();
    EXPECT_TRUE(main.mnuModifyGroups->isEnabled());
    EXPECT_TRUE(main.ToolbarButton(5)->isEnabled());
    main.ToolbarButton(5)->trigger();
    Form* active = main.ActiveChild();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->formName(), QStringLiteral("frmGrpUsers"));
    // The form's widget sits inside an MDI sub-window, and it is that parent which carries the
    // maximised state.
    EXPECT_TRUE(qobject_cast<QMdiSubWindow*>(active->widget()->parentWidget())->isMaximized());

    // Each write of GroupSync is counted: the menu's own, then the box handler's, once per command.
    exec(QStringLiteral("Create temp table SyncWrites (Value text)"));
    // The trigger fires for an update that names GroupSync even when the value stays the same, so
    // a second write of an equal value is counted as well.
    exec(QStringLiteral("Create temp trigger CountSyncWrites after update of GroupSync on StartUp begin "
                        "insert into SyncWrites values (new.GroupSync); end"));
    frmGrpUsers& s = screen();
    main.mnuResyncGroups->trigger();
    EXPECT_TRUE(s.cboxResyncGroupsOnStartUp->isChecked());
    EXPECT_TRUE(main.mnuResyncGroups->isChecked());
    EXPECT_EQ(rows(QStringLiteral("select Value from SyncWrites")), (QStringList{"1", "1"}));
    // The second trigger switches the setting off again and has to set the box, the variable and
    // the row together.
    main.mnuResyncGroups->trigger();
    EXPECT_FALSE(s.cboxResyncGroupsOnStartUp->isChecked());
    EXPECT_FALSE(SyncGroupsAtStartUp);
    // The expected values are in sorted order, not in order of writing: the two zeros are the new
    // ones, so this command too wrote exactly twice.
    EXPECT_EQ(rows(QStringLiteral("select Value from SyncWrites")), (QStringList{"0", "0", "1", "1"}));

    // Without a database the screen cannot be opened.
    main.mnuModifyGroups->trigger();
    Forms::unload<frmGrpUsers>(); // its close stores the group type on the open database
    MainConnection->close();
    // The menu does not watch the connection; its items are brought up to date by this call.
    main.ChangeMenuItemsState();
    EXPECT_FALSE(main.mnuModifyGroups->isEnabled());
    EXPECT_FALSE(main.ToolbarButton(5)->isEnabled());
}

} // namespace
} // namespace tv::grouptest
