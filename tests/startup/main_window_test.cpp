// The main window: menus kept in step with the connection, screens opened one at a time, the toolbar, the
// group-update and colour settings, the help, and the close that takes every window and both connections.
#include "support/TestEnv.h"
#include "core/Database.h"
#include "core/HandleError.h"
#include "core/PublicDec.h"
#include "core/ReusableCode.h"
#include "core/clsReg.h"
#include "windows/frmWaiting.h"
#include "startup/MenuScreens.h"
#include "startup/frmMainMenu.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace tv;

namespace {

// Deletes the widgets that were marked with deleteLater, which would otherwise wait for an event
// loop that the tests do not run.
void processDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The ten items that open a screen and the window each opens.
const std::pair<const char*, const char*> kScreens[] = {
    {"mnuReports", "frmGenerateReports"},
    {"mnuModifyGroups", "frmGrpUsers"},
    {"mnuPrinterManagement", "frmPrinterManagement"},
    {"mnuCompactionOptions", "frmCompactAndDelete"},
    {"mnuApproximations", "frmPageCountManagement"},
    {"mnuServiceManagement", "frmServiceControl"},
    {"mnuDSAccess", "frmAccessSettings"},
    {"mnuStartEndDate", "frmDateSettings"},
    {"mnuLanguage", "frmLanguages"},
    {"mnuAbout", "frmAbout"},
};

struct ScreenLog {
    static inline std::map<QString, int> loads, unloads;
    static inline QStringList unloadOrder;
    static inline std::map<QString, int32_t> colourAtLoad;
    static inline QString refusing; // the screen that refuses to close
};

// A stand-in screen for each menu item; the group screen carries its start-up check box.
template <int N> class Screen : public QWidget, public Form {
public:
    // The name must be set before the comparison below it, which decides whether this screen gets
    // the check box. It is also the key under which the log keeps the screen's counts.
    Screen() : Form(this) {
        setObjectName(QString::fromLatin1(kScreens[N].second));
        if (objectName() == QLatin1String("frmGrpUsers"))
            control(new QCheckBox(this), "cboxResyncGroupsOnStartUp");
    }

protected:
    // Records the colour in force at the moment of loading, so a test can tell whether the new
    // colour was set before the screen was reloaded or after it.
    void formLoad() override {
        ++ScreenLog::loads[objectName()];
        ScreenLog::colourAtLoad[objectName()] = BackgroundColor;
    }
    // Returning false refuses the close. With refusing empty, no screen matches, so all of them
    // close.
    bool formQueryUnload() override { return ScreenLog::refusing != objectName(); }
    void formUnload() override {
        ++ScreenLog::unloads[objectName()];
        ScreenLog::unloadOrder << objectName();
    }
};

// Expands to one registration for each index, 0 to 9. The group screen, index 1, is then
// registered a second time, now with the command that the main window runs on it when "Update
// Groups" changes.
template <int... N> void registerAll(std::integer_sequence<int, N...>) {
    (RegisterMenuScreen<Screen<N>>(QString::fromLatin1(kScreens[N].first)), ...);
    // The group screen follows "Update Groups" in its own box.
    auto showsResync = [](Screen<1>& s, bool on) {
        s.findChild<QCheckBox*>(QStringLiteral("cboxResyncGroupsOnStartUp"))->setChecked(on);
    };
    RegisterMenuScreen<Screen<1>>(QStringLiteral("mnuModifyGroups"),
                                  MenuCommands<Screen<1>>{{QStringLiteral("mnuResyncGroups"), showsResync}});
}

class MainWindowTest : public EnvTest {
protected:
    // The order matters: the database files must be in place and the folder set before the
    // connections open, and the screens must be registered before a test loads the main window,
    // which opens the report screen at once.
    void SetUp() override {
        ASSERT_TRUE(env.installDatabases());
        DBFolder = env.dbFolder();
        // The apostrophe makes each statement that names this machine depend on proper escaping;
        // unescaped, it would end the SQL text early.
        MachineName = QStringLiteral("O'Brien-PC");
        NeverSendErrors = true; // errors show as a message box
        OpenDatabase();
        OpenStatDatabase();
        ASSERT_TRUE(MainConnection && MainConnection->isOpen());
        // The row for OTHER is there for comparison: a statement that forgot to limit itself to
        // this machine would change it as well.
        MainConnection->execute(QStringLiteral("Insert into StartUp (MName, GroupSync, BKColor) values "
                                               "('O''Brien-PC', '0', '12632256'), ('OTHER', '0', '12632256')"));
        ScreenLog::loads.clear();
        ScreenLog::unloads.clear();
        ScreenLog::unloadOrder.clear();
        ScreenLog::colourAtLoad.clear();
        ScreenLog::refusing.clear();
        registerAll(std::make_integer_sequence<int, 10>());
    }
    void TearDown() override {
        // Must come first, or a screen told to refuse would still refuse while the windows below
        // are being unloaded.
        ScreenLog::refusing.clear();
        const auto forms = Forms::loadedForms();
        for (auto it = forms.rbegin(); it != forms.rend(); ++it)
            Forms::unload(**it);
        processDeletes();
        // Registrations are kept outside the main window and would otherwise still be there for
        // the next test.
        for (const auto& s : kScreens)
            UnregisterMenuScreen(QString::fromLatin1(s.first));
    }

    // Handles the pending events after showing the window, so that sizes and visibility are
    // settled before a test reads them.
    frmMainMenu& openMain() {
        frmMainMenu& m = Forms::get<frmMainMenu>();
        m.show();
        QCoreApplication::processEvents();
        return m;
    }
    // A submenu is a QMenu and is enabled through its own action, while a plain item is a QAction.
    // Looking for the menu first lets the tests treat both alike. Returns null when neither has
    // the name.
    QAction* action(frmMainMenu& m, const char* name) {
        if (auto* menu = m.findChild<QMenu*>(QString::fromLatin1(name)))
            return menu->menuAction();
        return m.findChild<QAction*>(QString::fromLatin1(name));
    }
    // Gives an empty name when no screen is open.
    QString activeName(frmMainMenu& m) {
        Form* f = m.ActiveChild();
        return f ? f->formName() : QString();
    }
    // Reads one column of a machine's row, with "<no row>" when there is none. The machine name is
    // escaped here, the column name is put in as it stands. The main connection has to be open.
    QString startUp(const QString& column, const QString& machine) {
        db::Recordset rs =
            MainConnection->query(QStringLiteral("Select ") + column + QStringLiteral(" from StartUp where MName='") +
                                  EscapeQuotes(machine) + QStringLiteral("'"));
        return rs.eof() ? QStringLiteral("<no row>") : rs.getText(0);
    }
};

TEST_F(MainWindowTest, LoadShowsTheReportScreenAndTakesTheSettings) {
    // Set before the window loads, as the menu mark is taken from it during the load.
    SyncGroupsAtStartUp = true;
    frmMainMenu& m = openMain();
    EXPECT_EQ(m.windowTitle(), QStringLiteral("Tallyvane"));
    EXPECT_EQ(activeName(m), QStringLiteral("frmGenerateReports"));
    // The screen sits inside an MDI subwindow, its parent widget, and that is what gets maximised.
    EXPECT_TRUE(m.ActiveChild()->widget()->parentWidget()->isMaximized());
    EXPECT_TRUE(m.mnuResyncGroups->isChecked());
    EXPECT_TRUE(m.mnuToolbar->isChecked());
    EXPECT_TRUE(m.Toolbar1->isVisible());
    EXPECT_EQ(m.height(), twipsToPixels(7464));
    EXPECT_EQ(m.mnuReports->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    EXPECT_EQ(m.mnuReports->text(), QStringLiteral("&Generate Reports"));
    EXPECT_EQ(m.ToolbarButton(6)->toolTip(), QStringLiteral("Compress or Delete Database"));
    // Positions 2 and 3 are separators, which is why the other tests address the buttons as 1, 4,
    // 5 and 6.
    EXPECT_TRUE(m.ToolbarButton(2)->isSeparator());
    EXPECT_TRUE(m.ToolbarButton(3)->isSeparator());
    EXPECT_FALSE(m.ToolbarButton(1)->icon().isNull());
}

TEST_F(MainWindowTest, LoadWithoutAConnectionOpensNothing) {
    // Closed before the window is loaded, so the load itself has to notice that it cannot open the
    // report screen. The data source item stays enabled even so.
    MainConnection->close();
    frmMainMenu& m = openMain();
    EXPECT_EQ(m.ActiveChild(), nullptr);
    EXPECT_FALSE(m.mnuReports->isEnabled());
    EXPECT_TRUE(m.mnuDSAccess->isEnabled());
    EXPECT_FALSE(m.Toolbar1->isVisible());
}

TEST_F(MainWindowTest, ChangeMenuItemsStateFollowsTheConnectionAndTheToolbarMark) {
    frmMainMenu& m = openMain();
    const char* dependent[] = {"mnuModifyGroups",      "mnuReports",      "mnuPrinterManagement",
                               "mnuCompactionOptions", "mnuStartup",      "mnuApproximations",
                               "mnuToolbar",           "mnuStartEndDate", "mnuServiceManagement"};
    // These are disabled before each call and must still be disabled after it; had they been left
    // enabled, a call that wrongly enabled them would go unnoticed.
    const char* untouched[] = {"mnuExit", "mnuLanguage", "mnuColoring", "mnuContents", "mnuAbout"};
    struct Case {
        bool connected, toolbarChecked, toolbarShown;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "connected " << c.connected << ", toolbar checked " << c.toolbarChecked);
        // Switches the connection only when it differs from what the case wants, so an open one is
        // not opened twice nor a closed one closed twice.
        if (c.connected != MainConnection->isOpen())
            c.connected ? MainConnection->open() : MainConnection->close();
        m.mnuToolbar->setChecked(c.toolbarChecked);
        m.Toolbar1->setVisible(!c.connected); // so each case has to change it to pass
        for (const char* n : untouched)
            action(m, n)->setEnabled(false);
        // Starts enabled and must stay so in all four cases, since this item does not depend on
        // the connection.
        m.mnuDSAccess->setEnabled(true);

        m.ChangeMenuItemsState();
        for (const char* n : dependent)
            EXPECT_EQ(action(m, n)->isEnabled(), c.connected) << n;
        EXPECT_TRUE(m.mnuDSAccess->isEnabled());
        for (const char* n : untouched)
            EXPECT_FALSE(action(m, n)->isEnabled()) << n;
        // The toolbar shows only when the connection is open and the menu mark is set; either one
        // missing keeps it hidden.
        EXPECT_EQ(m.Toolbar1->isVisible(), c.toolbarShown);
        for (int b : {1, 4, 5, 6})
            EXPECT_EQ(m.ToolbarButton(b)->isEnabled(), c.connected) << "button " << b;
    }
}

TEST_F(MainWindowTest, EachItemOpensItsScreenInPlaceOfTheOneInFront) {
    frmMainMenu& m = openMain();
    // The main window opened the report screen while loading. The first item in the list is that
    // same screen, so the first pass already covers replacing a screen by itself: one more load
    // and one more unload.
    QString previous = QStringLiteral("frmGenerateReports");
    for (const auto& [item, form] : kScreens) {
        SCOPED_TRACE(item);
        const QString name = QString::fromLatin1(form);
        const int loadsBefore = ScreenLog::loads[name];
        const int previousUnloads = ScreenLog::unloads[previous];
        action(m, item)->trigger();
        EXPECT_EQ(activeName(m), name);
        EXPECT_EQ(ScreenLog::loads[name], loadsBefore + 1);
        EXPECT_EQ(ScreenLog::unloads[previous], previousUnloads + 1) << "the screen in front is closed";
        // When the item reopens the same screen, a window of that name is rightly still loaded and
        // the comparison holds by itself. For the others the previous window must be gone.
        EXPECT_EQ(Forms::find(previous), name == previous ? Forms::find(name) : nullptr);
        EXPECT_TRUE(m.ActiveChild()->widget()->parentWidget()->isMaximized());
        previous = name;
    }
    // The screen in front, chosen again, is closed and loaded afresh.
    Form* before = m.ActiveChild();
    m.mnuAbout->trigger();
    EXPECT_EQ(ScreenLog::loads[QStringLiteral("frmAbout")], 2);
    EXPECT_EQ(ScreenLog::unloads[QStringLiteral("frmAbout")], 1);
    // The old pointer is compared and not followed, because its window has been unloaded.
    EXPECT_NE(m.ActiveChild(), before);
    // The replaced subwindows leave the MDI area for good once their deferred deletes have run, so
    // the count is taken after that.
    processDeletes();
    EXPECT_EQ(m.mdiArea->subWindowList().size(), 1);
}

TEST_F(MainWindowTest, ToolbarButtonsOpenTheirScreens) {
    frmMainMenu& m = openMain();
    // The report button comes last on purpose: that screen is in front at the start, and by then
    // three others have replaced it. Its two loads are the start and this button.
    const std::pair<int, const char*> buttons[] = {
        {4, "frmPrinterManagement"}, {5, "frmGrpUsers"}, {6, "frmCompactAndDelete"}, {1, "frmGenerateReports"}};
    for (const auto& [index, form] : buttons) {
        m.ToolbarButton(index)->trigger();
        EXPECT_EQ(activeName(m), QString::fromLatin1(form)) << "button " << index;
    }
    EXPECT_EQ(ScreenLog::loads[QStringLiteral("frmGenerateReports")], 2);
}

TEST_F(MainWindowTest, AnItemWithoutItsScreenStaysDisabledUntilTheScreenRegisters) {
    // Taken away before the main window loads, one item that depends on the connection and one
    // that does not. With the connection open, the missing screen is the only thing that keeps
    // either disabled.
    UnregisterMenuScreen(QStringLiteral("mnuPrinterManagement"));
    UnregisterMenuScreen(QStringLiteral("mnuDSAccess"));
    frmMainMenu& m = openMain();
    EXPECT_FALSE(m.mnuPrinterManagement->isEnabled());
    EXPECT_FALSE(m.ToolbarButton(4)->isEnabled());
    EXPECT_FALSE(m.mnuDSAccess->isEnabled());
    m.ChangeMenuItemsState();
    EXPECT_FALSE(m.mnuPrinterManagement->isEnabled());
    EXPECT_FALSE(m.mnuDSAccess->isEnabled());

    // The main window is already loaded here, so registering has to enable the waiting items, and
    // the matching toolbar button, by itself.
    registerAll(std::make_integer_sequence<int, 10>());
    EXPECT_TRUE(m.mnuPrinterManagement->isEnabled());
    EXPECT_TRUE(m.ToolbarButton(4)->isEnabled());
    EXPECT_TRUE(m.mnuDSAccess->isEnabled());
    // Registering does not enable what the connection state keeps disabled.
    MainConnection->close();
    m.ChangeMenuItemsState();
    registerAll(std::make_integer_sequence<int, 10>());
    EXPECT_FALSE(m.mnuPrinterManagement->isEnabled());
    EXPECT_TRUE(m.mnuDSAccess->isEnabled());
}

TEST_F(MainWindowTest, NoScreenIsReplacedWhileTheMainWindowIsDisabled) {
    frmMainMenu& m = openMain();
    Form* reports = m.ActiveChild();
    ASSERT_NE(reports, nullptr);
    // A screen waits with the main window disabled; a menu command comes in during the wait.
    m.setEnabled(false);
    // Scheduled halfway into the one-second Pause below, so both commands arrive while the program
    // is waiting with the main window disabled.
    env.clock().after(0.5, [&] {
        m.mnuAbout->trigger();
        m.ToolbarButton(4)->trigger();
    });
    Pause(1);
    EXPECT_EQ(m.ActiveChild(), reports);
    EXPECT_FALSE(reports->isUnloaded());
    EXPECT_EQ(ScreenLog::loads[QStringLiteral("frmAbout")], 0);
    // The same command works once the window is enabled again, which shows that the disabled
    // window was what held it back.
    m.setEnabled(true);
    m.mnuAbout->trigger();
    EXPECT_EQ(activeName(m), QStringLiteral("frmAbout"));
}

TEST_F(MainWindowTest, ToolbarHiddenAtStartAndToggledKeepsTheClientHeight) {
    // Set before the load, which then leaves the toolbar hidden and the menu item unmarked.
    ShowToolbar = false;
    frmMainMenu& m = openMain();
    EXPECT_FALSE(m.Toolbar1->isVisible());
    EXPECT_FALSE(m.mnuToolbar->isChecked());
    EXPECT_EQ(m.height(), twipsToPixels(7455));
    const int client = m.mdiArea->height();

    clsReg reg;
    RegKey key = 0;
    // Opens, reads and closes the key on each call, so it sees the value as it is stored at that
    // moment.
    auto toolbarValue = [&] {
        reg.OpenCreateRegistryKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Tallyvane\\Settings"), key);
        const QString v = reg.QueryRegStringValue(key, QStringLiteral("ToolBar"));
        reg.CloseRegKey(key);
        return v;
    };

    m.mnuToolbar->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m.mnuToolbar->isChecked());
    EXPECT_TRUE(m.Toolbar1->isVisible());
    EXPECT_EQ(toolbarValue(), QStringLiteral("1"));
    // The window grows by the toolbar's height, so the area for the screens keeps its size; hiding
    // the toolbar takes the same height off again.
    EXPECT_EQ(m.height(), twipsToPixels(7455) + m.Toolbar1->height());
    EXPECT_EQ(m.mdiArea->height(), client);

    m.mnuToolbar->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m.Toolbar1->isVisible());
    EXPECT_EQ(toolbarValue(), QStringLiteral("0"));
    EXPECT_EQ(m.height(), twipsToPixels(7455));
    EXPECT_EQ(m.mdiArea->height(), client);

    // A maximised window comes back to its normal state first.
    m.showMaximized();
    // The height can only be adjusted on a window in its normal state, so the toggle has to leave
    // the maximised state.
    m.mnuToolbar->trigger();
    EXPECT_FALSE(m.isMaximized());
    EXPECT_EQ(UnhandledErrorCount, 0);
}

TEST_F(MainWindowTest, UpdateGroupsWritesThisMachinesRowAndTheGroupScreensBox) {
    // The name has 113 characters, and its apostrophe is the 99th, the last one kept. Cutting must
    // come before escaping: escaped first, the doubled apostrophe would take places 99 and 100,
    // and a cut at 99 would leave half of it and break the statement.
    const QString longName = QString(98, QLatin1Char('x')) + QStringLiteral("'tail-beyond-99");
    const QString longKey = longName.left(99);
    MainConnection->execute(QStringLiteral("Insert into StartUp (MName, GroupSync) values ('") + EscapeQuotes(longKey) +
                            QStringLiteral("', '0')"));
    // The first case has the group screen in front, whose box must follow the command. The second
    // has a screen without that box, where the command must work all the same.
    struct Case {
        QString machine, row;
        const char* inFront;
    } cases[] = {{QStringLiteral("O'Brien-PC"), QStringLiteral("O'Brien-PC"), "mnuModifyGroups"},
                 {longName, longKey, "mnuAbout"}};
    frmMainMenu& m = openMain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inFront);
        // Changed while the main window is already loaded, so the command has to read the name
        // when it runs.
        MachineName = c.machine;
        action(m, c.inFront)->trigger();
        const bool groupScreen = activeName(m) == QLatin1String("frmGrpUsers");
        auto box = [&] {
            return m.ActiveChild()->widget()->findChild<QCheckBox*>(QStringLiteral("cboxResyncGroupsOnStartUp"));
        };
        // Each trigger flips the mark. On and then off brings it back to where it began, so the
        // second machine starts from the same state.
        for (bool on : {true, false}) {
            m.mnuResyncGroups->trigger();
            EXPECT_EQ(m.mnuResyncGroups->isChecked(), on);
            EXPECT_EQ(SyncGroupsAtStartUp, on);
            EXPECT_EQ(startUp(QStringLiteral("GroupSync"), c.row), on ? QStringLiteral("1") : QStringLiteral("0"));
            EXPECT_EQ(startUp(QStringLiteral("GroupSync"), QStringLiteral("OTHER")), QStringLiteral("0"));
            if (groupScreen)
                EXPECT_EQ(box()->isChecked(), on);
            else
                EXPECT_EQ(box(), nullptr);
        }
    }
    EXPECT_EQ(UnhandledErrorCount, 0);
}

TEST_F(MainWindowTest, BackgroundColourIsKeptOnlyWhenChosen) {
    frmMainMenu& m = openMain();
    m.mnuPrinterManagement->trigger();
    Form* screen = m.ActiveChild();

    // No colour stands for a cancelled dialog. Nothing may change then: not the colour, not the
    // row, and the screen in front is not even reloaded.
    env.prompts().expectColor(std::nullopt);
    m.mnuColoring->trigger();
    EXPECT_EQ(env.prompts().last().color, QColor(Qt::black)) << "the dialog starts on black";
    EXPECT_EQ(BackgroundColor, 12632256);
    EXPECT_EQ(m.ActiveChild(), screen);
    EXPECT_EQ(ScreenLog::loads[QStringLiteral("frmPrinterManagement")], 1);
    EXPECT_EQ(startUp(QStringLiteral("BKColor"), QStringLiteral("O'Brien-PC")), QStringLiteral("12632256"));

    const QColor chosen(0x12, 0x34, 0x56);
    env.prompts().expectColor(chosen);
    m.mnuColoring->trigger();
    // The stored form has blue in the high byte: 0x12, 0x34, 0x56 becomes 0x563412, which goes
    // into the row as the text 5649426.
    const int32_t rgb = 0x563412; // red in the low byte
    EXPECT_EQ(BackgroundColor, rgb);
    EXPECT_EQ(startUp(QStringLiteral("BKColor"), QStringLiteral("O'Brien-PC")), QString::number(rgb));
    EXPECT_EQ(startUp(QStringLiteral("BKColor"), QStringLiteral("OTHER")), QStringLiteral("12632256"));
    EXPECT_EQ(ScreenLog::loads[QStringLiteral("frmPrinterManagement")], 2) << "the screen in front is reloaded";
    // The screen saw the new colour while loading, so the colour was set before the reload.
    EXPECT_EQ(ScreenLog::colourAtLoad[QStringLiteral("frmPrinterManagement")], rgb);
    EXPECT_EQ(activeName(m), QStringLiteral("frmPrinterManagement"));

    // The next time the dialog starts on the colour it returned; with the connection closed nothing is written.
    MainConnection->close();
    env.prompts().expectColor(QColor(Qt::white));
    m.mnuColoring->trigger();
    EXPECT_EQ(env.prompts().last().color, chosen);
    EXPECT_EQ(BackgroundColor, 0xFFFFFF);
    // The connection must be open again before the row can be read. It still holds the earlier
    // colour, although white is in use in the running program.
    MainConnection->open();
    EXPECT_EQ(startUp(QStringLiteral("BKColor"), QStringLiteral("O'Brien-PC")), QString::number(rgb));
    EXPECT_EQ(UnhandledErrorCount, 0);
}

TEST_F(MainWindowTest, ContentsOpensTheWelcomeTopicOrReportsTheMissingHelp) {
    frmMainMenu& m = openMain();
    QDir(env.programFolder() + QStringLiteral("Help")).removeRecursively(); // a program folder without its help
    env.prompts().expect(Answer::Ok);
    m.mnuContents->trigger();
    EXPECT_EQ(UnhandledErrorCount, 1);
    EXPECT_TRUE(env.eventLog().texts().join(QLatin1Char('\n')).contains(QStringLiteral("ErrorCode:FMM:6b:N53")));
    EXPECT_TRUE(env.shell().urls.empty());

    const QString topic = env.programFolder() + QStringLiteral("Help/htmlfiles/Welcome.htm");
    // The whole Help folder was removed above, so the path is built again. An empty file will do,
    // as the page only has to exist.
    QDir().mkpath(QFileInfo(topic).path());
    QFile f(topic);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    m.mnuContents->trigger();
    ASSERT_EQ(env.shell().urls.size(), 1u);
    EXPECT_EQ(env.shell().urls[0], QUrl::fromLocalFile(topic));
    // The count is still the one from the missing help, so opening the page added no error. The
    // same check at the end covers both ways a browser can fail.
    EXPECT_EQ(UnhandledErrorCount, 1);

    // No browser answers: the operator is told where the page is, and no error is reported.
    env.shell().openResult = false;
    env.prompts().clearRecords();
    env.prompts().expect(Answer::Ok);
    m.mnuContents->trigger();
    // The address was handed over before the failure was known, so it is counted too.
    EXPECT_EQ(env.shell().urls.size(), 2u);
    EXPECT_EQ(env.prompts().last().text, QStringLiteral("Unable to Launch Browser\r\n\r\nPlease manually launch "
                                                        "your browser to the following location:\r\n") +
                                             topic);
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Tallyvane"));
    // An opener that gives up only after the menu command returned: the same message then.
    env.shell().openResult = true;
    env.prompts().clearRecords();
    m.mnuContents->trigger();
    EXPECT_TRUE(env.prompts().records().empty());
    // The opener's late failure is a callback kept by the test shell. Nothing is shown until it is
    // called, and the answer is queued just before that.
    ASSERT_TRUE(env.shell().lastFailedLater);
    env.prompts().expect(Answer::Ok);
    env.shell().lastFailedLater();
    EXPECT_EQ(env.prompts().last().text, QStringLiteral("Unable to Launch Browser\r\n\r\nPlease manually launch "
                                                        "your browser to the following location:\r\n") +
                                             topic);
    EXPECT_EQ(UnhandledErrorCount, 1);
}

// The contents, and the support, download and language pages that stand in for a site's own.
TEST(HelpPagesTest, TheHelpPagesExistAndEveryLinkLeadsToAPage) {
    const QString dir = QStringLiteral(TV_BIN_DIR "/Help/");
    for (const char* page : {"htmlfiles/Welcome.htm", "Support.htm", "d/sdwn.htm", "TV/Languages.htm"})
        EXPECT_TRUE(QFileInfo::exists(dir + QLatin1String(page))) << page;
    // Captures the target of a link or picture. A value with a colon or a hash does not match at
    // all, so addresses with a scheme and links to a place within a page are left out.
    const QRegularExpression link(QStringLiteral(R"re((?:href|src)="([^"#:]+)")re"));
    int pages = 0;
    for (QDirIterator it(dir, {QStringLiteral("*.htm")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ++pages;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = link.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            // Targets are relative to the page that holds them, so they are looked up from that
            // page's own folder and not from the top of the help.
            EXPECT_TRUE(QFileInfo::exists(it.fileInfo().absolutePath() + QLatin1Char('/') + target))
                << it.filePath().toStdString() << " -> " << target.toStdString();
        }
    }
    // More than the four pages named above must turn up, which also fails the test if the search
    // finds nothing and the loop checks no links.
    EXPECT_GT(pages, 4);
}

TEST_F(MainWindowTest, ClosingTakesEveryWindowAndBothConnections) {
    frmMainMenu& m = openMain();
    m.mnuModifyGroups->trigger();
    // Screens opened by other code besides the one in front, and the waiting window.
    m.ShowChild(Forms::get<Screen<9>>());
    // ShowChild adds a screen without closing the one in front, so three are open now: groups,
    // About and languages, in that order.
    m.ShowChild(Forms::get<Screen<8>>());
    Forms::get<frmWaiting>().show();
    // A QPointer turns null when its object is destroyed, which is how the last line can tell that
    // the main window has really been deleted.
    QPointer<QWidget> main(&m);
    // Opening the group screen closed the report screen and logged it; cleared, so that the log
    // holds just what the exit does.
    ScreenLog::unloadOrder.clear();

    m.mnuExit->trigger();
    // The screens close in the reverse of the order in which they were shown. The waiting window
    // does not write to this log; the empty list of loaded windows accounts for it.
    EXPECT_EQ(ScreenLog::unloadOrder,
              (QStringList{QStringLiteral("frmLanguages"), QStringLiteral("frmAbout"), QStringLiteral("frmGrpUsers")}));
    EXPECT_TRUE(Forms::loadedForms().empty());
    EXPECT_EQ(MainConnection, nullptr);
    EXPECT_EQ(StatConnection, nullptr);
    EXPECT_EQ(UnhandledErrorCount, 0);
    EXPECT_TRUE(env.prompts().records().empty());
    processDeletes();
    EXPECT_TRUE(main.isNull());
}

TEST_F(MainWindowTest, TheErrorHandlerThatGivesUpClosesTheMainWindow) {
    frmMainMenu& m = openMain();
    m.mnuAbout->trigger();
    // The messages shown while giving up are not scripted here, and by default an unscripted one
    // would fail the test.
    env.prompts().failOnUnexpected = false;
    // Starting from 10 makes the single error below the one that ends the program, without raising
    // the earlier ones.
    UnhandledErrorCount = 10;
    HandleError(QStringLiteral("TEST:1"), ErrInfo{5, QStringLiteral("one too many"), 0});
    EXPECT_TRUE(env.programEnd().ended);
    EXPECT_TRUE(Forms::loadedForms().empty());
    EXPECT_EQ(MainConnection, nullptr);
    EXPECT_EQ(StatConnection, nullptr);
}

TEST_F(MainWindowTest, AWindowThatRefusesToCloseIsReportedAndTheConnectionsStillGo) {
    frmMainMenu& m = openMain();
    m.mnuAbout->trigger();
    ScreenLog::refusing = QStringLiteral("frmAbout");
    env.prompts().expect(Answer::Ok);
    Forms::unload(m);
    // The main window goes even though its screen refused. The refusal is reported as one error,
    // and both connections are dropped all the same.
    EXPECT_TRUE(m.isUnloaded());
    EXPECT_EQ(UnhandledErrorCount, 1);
    EXPECT_TRUE(env.eventLog().texts().join(QLatin1Char('\n')).contains(QStringLiteral("ErrorCode:FMM:3:N365")));
    EXPECT_EQ(MainConnection, nullptr);
    EXPECT_EQ(StatConnection, nullptr);
}

} // namespace

namespace {

TEST_F(EnvTest, SaveDialogTakesTheExportsSettingsAndReportsACancel) {
    CommonDialog d;
    d.Filter = QStringLiteral("Comma Separated Values (*.csv)|*.csv");
    d.DefaultExt = QStringLiteral("csv");
    d.DialogTitle = QStringLiteral("Tallyvane Data Export");
    d.InitDir = QStringLiteral("/srv/exports");
    d.FileName = QStringLiteral("TV5_DataExport_20260115");

    env.prompts().expectSaveFile(QStringLiteral("/srv/exports/june"));
    EXPECT_TRUE(d.ShowSave());
    const PromptRecord& r = env.prompts().last();
    EXPECT_EQ(r.title, QStringLiteral("Tallyvane Data Export"));
    EXPECT_EQ(r.start, QStringLiteral("/srv/exports/TV5_DataExport_20260115"));
    // The label already carries its pattern in brackets, so it is not added again. In the last
    // check "XML|*.xml" has none and becomes "XML (*.xml)".
    EXPECT_EQ(r.filter, QStringLiteral("Comma Separated Values (*.csv)"));
    EXPECT_EQ(d.FileName, QStringLiteral("/srv/exports/june.csv")) << "a name without extension takes the default";

    // A cancel returns false and leaves the name from the previous save in place.
    env.prompts().expectSaveFile(std::nullopt);
    EXPECT_FALSE(d.ShowSave());
    EXPECT_EQ(d.FileName, QStringLiteral("/srv/exports/june.csv"));

    // With this set, a cancel is thrown as an error and not returned as false, so the line after
    // the call is reached only if nothing was thrown.
    d.CancelError = true;
    env.prompts().expectSaveFile(std::nullopt);
    try {
        d.ShowSave();
        ADD_FAILURE() << "a cancel raises the dialog's cancel error";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.number, cdlCancel);
    }
    EXPECT_EQ(CommonDialog::qtFilter(QStringLiteral("XML|*.xml|All|*.*")), QStringLiteral("XML (*.xml);;All (*.*)"));
}

} // namespace
