// The welcome pop-ups: the windows they are, the write of their box when they close, and the flags that switch
// the language of the main window, the pop-up and the report screen.
#include "support/TestEnv.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "core/clsReg.h"
#include "reports/screen/RegisterReportScreen.h"
#include "reports/screen/frmGenerateReports.h"
#include "startup/frmMainMenu.h"
#include "startup/frmPopUpWelcome.h"
#include "windows/TranslateForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace tv;

namespace {

// Exercises the two welcome pop-ups against an installed database, a settings store and the
// language files. Each test starts with one StartUp row for this machine holding Welcome 5;
// closing a pop-up writes 1 or 0 there, and welcomeValue() reads it back over a connection of its
// own. Clicking a flag changes the global language state, stores the choice and retranslates the
// main window, the pop-up and the report screen. That state outlives the forms, so teardown puts
// it back after unloading them.
const QString kEveryoneGroup = QStringLiteral(
    "Select the groups you would like to have a report on.  In this case we have chosen the <Special> Everyone %1 "
    "for your first report.");

// The test bodies work on either pop-up through their common base, WelcomePopUp, chosen by a bool.
class PopUpWelcomeTest : public EnvTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.installDatabases());
        // The apostrophe makes the write on closing prove that it quotes the machine name;
        // unquoted, it would end the SQL string early.
        MachineName = QStringLiteral("PRINT'SRV");
        RegisterReportScreen();
        openConnection();
        MainConnection->execute(QStringLiteral("Delete from StartUp"));
        // Closing stores 0 or 1, so a 5 found later means that nothing was written.
        MainConnection->execute(QStringLiteral("Insert into StartUp (MName, Welcome) values ('PRINT''SRV', 5)"));
    }
    // Closing a pop-up writes through MainConnection, so the forms go first and the connection
    // after them.
    void TearDown() override {
        unloadAll();
        MainConnection.reset();
        LanguageName = QStringLiteral("English");
        TranslationActive = false;
        TranslationEntries.clear();
        TranslatedMessages.clear();
    }
    void openConnection() { env.openMainConnection(); }
    // Runs over a copy of the list, since unloading changes it, and then delivers the pending
    // deferred deletions so that the next get() starts from a clean registry.
    static void unloadAll() {
        const auto forms = Forms::loadedForms();
        for (auto it = forms.rbegin(); it != forms.rend(); ++it)
            Forms::unload(**it);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static frmMainMenu& mainWindow() {
        frmMainMenu& m = Forms::get<frmMainMenu>();
        m.show();
        return m;
    }
    // The two forms are separate types with one instance each, so both can be loaded at the same
    // time.
    static WelcomePopUp& popUp(bool welcome) {
        if (welcome)
            return Forms::get<frmPopUpWelcome>();
        return Forms::get<frmPopUpUnWelcome>();
    }
    // Opens the file itself instead of using MainConnection, so the value can be read even after a
    // case has closed that one. A missing row gives a text of its own, distinct from any stored
    // number.
    QString welcomeValue() {
        db::Connection c;
        c.open(env.dbFolder() + QStringLiteral("plog.mdb"), db::Mode::ShareDenyNone);
        db::Recordset rs = c.query(QStringLiteral("Select Welcome from StartUp where MName='PRINT''SRV'"));
        return rs.eof() ? QStringLiteral("<no row>") : rs.value(0).toString();
    }
    QString storedLanguage() {
        RegValue v;
        if (env.settings().queryValue(RegRoot::CurrentUser, QStringLiteral("Software\\Tallyvane\\Settings"),
                                      QStringLiteral("Language"), v) != REG_OK)
            return QStringLiteral("<none>");
        return v.text;
    }
    int reports(const QString& tag) {
        return int(env.eventLog().texts().join(QLatin1Char('\n')).count(QStringLiteral("ErrorCode:") + tag + ":"));
    }
};

TEST_F(PopUpWelcomeTest, AreFixedToolWindowsOfTheMainWindowWithTheirTexts) {
    frmMainMenu& main = mainWindow();
    for (bool welcome : {true, false}) {
        SCOPED_TRACE(welcome ? "frmPopUpWelcome" : "frmPopUpUnWelcome");
        WelcomePopUp& p = popUp(welcome);
        EXPECT_EQ(&popUp(welcome), &p); // one instance
        EXPECT_TRUE(p.isWindow());
        EXPECT_EQ(p.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        EXPECT_EQ(p.parentWidget(), &main);
        EXPECT_EQ(p.windowModality(), Qt::NonModal);
        // Equal minimum and maximum sizes are what makes the window fixed.
        EXPECT_EQ(p.minimumSize(), p.maximumSize());
        EXPECT_EQ(p.windowTitle(), QStringLiteral("Tallyvane 5 Welcome"));
        EXPECT_EQ(p.Label1->text(), QStringLiteral("Welcome to Tallyvane 5.7"));
        EXPECT_EQ(p.Label2->text(),
                  QStringLiteral("Below are the basic steps to get started creating reports immediately. "));
        // The texts differ in one letter: the welcome says "Everyone Group", the other "Everyone
        // group".
        EXPECT_EQ(p.lblStep1->text(), kEveryoneGroup.arg(welcome ? QStringLiteral("Group") : QStringLiteral("group")));
        EXPECT_EQ(p.Label8->text(), QStringLiteral("Step 4:"));
        EXPECT_EQ(p.Label9->text(), QStringLiteral("Click the Generate Reports button and wait for your very first "
                                                   "Tallyvane 5 report.  "));
        // Members that a form lacks are null pointers: Label10 and the images exist in the welcome
        // only, Label5 in the other only. Code using the base has to test them first.
        EXPECT_EQ(p.Label10 != nullptr, welcome);
        EXPECT_EQ(p.Label5 != nullptr, !welcome);
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(p.Image[size_t(i)] != nullptr, welcome) << i;
        if (p.Label5) {
            // The support address stands where the text names it.
            EXPECT_TRUE(p.Label5->text().contains(QStringLiteral("contact us at  ") + SupportAddress() +
                                                  QStringLiteral(".  Quick things")));
        }
        EXPECT_TRUE(p.cboxShowWelcome->isChecked());
        EXPECT_EQ(p.cboxShowWelcome->text(), QStringLiteral("Show this screen on Startup"));
        EXPECT_EQ(p.cmdExitPopUp->toolTip(), QStringLiteral("Exit Pop-Up"));
        EXPECT_FALSE(p.cmdExitPopUp->icon().isNull());
        for (QLabel* flag : p.imgFlags)
            EXPECT_FALSE(flag->pixmap().isNull());
        // Tab goes from the box to the exit button and back.
        auto next = [](QWidget* w) {
            // Steps at least once, so the starting widget is not its own answer, then skips
            // widgets such as labels that do not take Tab. The chain is circular, so the search
            // comes round again.
            do
                w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus));
            return w;
        };
        EXPECT_EQ(next(p.cboxShowWelcome), p.cmdExitPopUp);
        EXPECT_EQ(next(p.cmdExitPopUp), p.cboxShowWelcome);
    }
}

// The pop-ups stay loaded through the loop, so each language is laid over the previous one and not
// over fresh English texts.
TEST_F(PopUpWelcomeTest, NoTextIsCutInAnyLanguage) {
    mainWindow();
    for (const char* language : {"English", "Spanish", "German", "French", "Italian", "Portuguese"}) {
        ASSERT_TRUE(LoadTranslation(QString::fromLatin1(language)));
        LanguageName = QString::fromLatin1(language);
        TranslationActive = true;
        for (bool welcome : {true, false}) {
            WelcomePopUp& p = popUp(welcome);
            TranslateForm(p);
            for (QLabel* l : p.findChildren<QLabel*>()) {
                // Labels that show a picture have no text that could be cut.
                if (l->text().isEmpty())
                    continue;
                // heightForWidth() gives the height the text needs when wrapped at the label's
                // present width; more than the label's height would mean cut lines.
                EXPECT_LE(l->heightForWidth(l->width()), l->height())
                    << language << " " << l->objectName().toStdString() << " of " << p.formName().toStdString();
            }
            // The step names stand on one line.
            for (QLabel* l : {p.Label3, p.Label4, p.Label6, p.Label8})
                EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width())
                    << language << " " << l->objectName().toStdString();
            // The size hint covers the check mark as well as the text.
            EXPECT_LE(p.cboxShowWelcome->sizeHint().width(), p.cboxShowWelcome->width()) << language;
            EXPECT_FALSE(p.Label1->text().isEmpty());
            if (p.Label5) {
                EXPECT_TRUE(p.Label5->text().contains(SupportAddress())) << language;
                // The translated text must have had its marker replaced by the address, so finding
                // the address alone is not enough.
                EXPECT_FALSE(p.Label5->text().contains(WelcomePopUp::SupportMarker)) << language;
            }
        }
    }
}

TEST_F(PopUpWelcomeTest, ClosingStoresWhetherItComesBack) {
    enum How { ExitButton, CloseBox, MainWindowCloses };
    // The last column is the Welcome value expected afterwards. With the connection closed it
    // stays "5" whatever the box says, and neither form may report that.
    const struct {
        const char* name;
        bool welcome;
        How how;
        bool checked;
        bool connectionOpen;
        const char* stored;
    } cases[] = {
        {"welcome, exit button, box checked", true, ExitButton, true, true, "1"},
        {"welcome, close box, box cleared", true, CloseBox, false, true, "0"},
        {"unwelcome, main window closing, box cleared", false, MainWindowCloses, false, true, "0"},
        {"unwelcome, exit button, box checked", false, ExitButton, true, true, "1"},
        {"welcome, connection closed", true, ExitButton, false, false, "5"},
        {"unwelcome, connection closed", false, CloseBox, false, false, "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case with a closed connection leaves it closed, so the next round opens it again.
        if (!MainConnection || !MainConnection->isOpen())
            openConnection();
        // Without this a missing write could pass on the value left by the round before.
        MainConnection->execute(QStringLiteral("Update StartUp set Welcome = 5"));
        frmMainMenu& main = mainWindow();
        WelcomePopUp& p = popUp(c.welcome);
        p.show();
        p.cboxShowWelcome->setChecked(c.checked);
        // Closed only once the pop-up is up and its box set, so that only the write on closing
        // meets the closed connection.
        if (!c.connectionOpen)
            MainConnection->close();
        switch (c.how) {
        case ExitButton:
            p.cmdExitPopUp->click();
            break;
        case CloseBox:
            p.close();
            break;
        case MainWindowCloses:
            // The pop-up is not closed directly here; closing its parent has to unload it and
            // store the box as well.
            main.close();
            break;
        }
        EXPECT_FALSE(c.welcome ? Forms::isLoaded<frmPopUpWelcome>() : Forms::isLoaded<frmPopUpUnWelcome>());
        EXPECT_EQ(welcomeValue(), QString::fromLatin1(c.stored));
        // Also removes the main window, so the next case builds both windows anew.
        unloadAll();
    }
    EXPECT_TRUE(env.eventLog().texts().isEmpty());
}

TEST_F(PopUpWelcomeTest, AFailingWriteIsReportedOnlyByTheWelcome) {
    mainWindow();
    // The connection stays open, so the write is attempted and fails, unlike the closed connection
    // in the test above.
    MainConnection->execute(QStringLiteral("Drop table StartUp"));
    // Runs before the welcome so that the log and the prompts can be checked for being completely
    // empty.
    popUp(false).cmdExitPopUp->click();
    EXPECT_FALSE(Forms::isLoaded<frmPopUpUnWelcome>());
    EXPECT_TRUE(env.eventLog().texts().isEmpty());
    EXPECT_TRUE(env.prompts().records().empty());

    // Queued only now: the first pop-up had to close without needing an answer.
    env.prompts().expect(Answer::Ok);
    popUp(true).cmdExitPopUp->click();
    EXPECT_EQ(reports(QStringLiteral("FW:2")), 1);
}

// The steps build on each other: each click starts from the language, and the loaded windows, that
// the one before left.
TEST_F(PopUpWelcomeTest, AFlagSwitchesTheLanguageAtOnce) {
    frmMainMenu& main = mainWindow();
    // Loaded before the first click, to show that an open report screen is retranslated in place.
    frmGenerateReports& screen = Forms::get<frmGenerateReports>();
    // This variant has Label5, whose support address must survive each change of language.
    WelcomePopUp& p = popUp(false);
    p.show();
    // The flags are labels without a click() of their own, so a mouse event is sent. Index 0 is
    // English, 2 German and 5 Portuguese.
    auto clickFlag = [&](int i) { QTest::mouseClick(p.imgFlags[size_t(i)], Qt::LeftButton); };

    // German, with its file: the three windows in German, the choice stored.
    clickFlag(2);
    EXPECT_EQ(LanguageName, QStringLiteral("German"));
    EXPECT_TRUE(TranslationActive);
    EXPECT_EQ(storedLanguage(), QStringLiteral("German"));
    EXPECT_EQ(main.mnuReports->text(), QStringLiteral("Berichte &erstellen"));
    EXPECT_EQ(p.Label1->text(), QStringLiteral("Willkommen bei Tallyvane 5.7"));
    EXPECT_EQ(screen.tbsReportTypes->tabText(1), QStringLiteral("Berichte für mehrere Drucker"));
    EXPECT_TRUE(p.Label5->text().contains(QStringLiteral("  ") + SupportAddress() + QStringLiteral(".  ")));

    // Portuguese whose file does not load: English again, translation off, the choice still stored.
    QFile::remove(env.programFolder() + QStringLiteral("Languages/Portuguese.txt"));
    // The failed load asks for an answer, yet it leaves no entry in the event log, as the last
    // check of the test confirms.
    env.prompts().expect(Answer::Ok);
    clickFlag(5);
    EXPECT_EQ(LanguageName, QStringLiteral("English"));
    EXPECT_FALSE(TranslationActive);
    // The stored language and the active one differ here: the settings keep Portuguese while the
    // windows show English.
    EXPECT_EQ(storedLanguage(), QStringLiteral("Portuguese"));
    EXPECT_EQ(main.mnuReports->text(), QStringLiteral("&Generate Reports"));
    EXPECT_EQ(p.Label1->text(), QStringLiteral("Welcome to Tallyvane 5.7"));
    EXPECT_EQ(screen.tbsReportTypes->tabText(1), QStringLiteral("Multiple Printer Reports"));
    EXPECT_TRUE(p.Label5->text().contains(SupportAddress()));

    // English by its flag keeps the translation on, from the English file.
    clickFlag(0);
    EXPECT_EQ(LanguageName, QStringLiteral("English"));
    // The texts look the same as after the failed load; only this flag tells English from its file
    // apart from the fallback.
    EXPECT_TRUE(TranslationActive);
    EXPECT_EQ(storedLanguage(), QStringLiteral("English"));
    EXPECT_EQ(p.Label1->text(), QStringLiteral("Welcome to Tallyvane 5.7"));

    // A report screen that is not loaded is loaded, and comes in the new language.
    Forms::unload(screen);
    // Finishes the deletion, so the click below cannot find the old screen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(Forms::isLoaded<frmGenerateReports>());
    clickFlag(2);
    // Checked before get() is called, because get() would load the screen itself and hide a click
    // that had not.
    ASSERT_TRUE(Forms::isLoaded<frmGenerateReports>());
    EXPECT_EQ(Forms::get<frmGenerateReports>().tbsReportTypes->tabText(1),
              QStringLiteral("Berichte für mehrere Drucker"));
    EXPECT_TRUE(env.eventLog().texts().isEmpty());
}

} // namespace
