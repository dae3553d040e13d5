// The language window (choice shown, stored, loaded, and a file that fails), the About box (version, picture
// play, download link) and the web pages they open.
#include "support/TestEnv.h"
#include "core/HandleError.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "windows/TranslateForm.h"
#include "core/clsReg.h"
#include "windows/frmAddCheckedGroup.h"
#include "windows/frmOneLiner.h"
#include "startup/WebPages.h"
#include "startup/frmAbout.h"
#include "startup/frmJoinOrCreateDB.h"
#include "startup/frmLanguages.h"
#include "startup/frmMainMenu.h"

#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tv;

namespace {

// Copies the list of loaded windows before the first unload, because unloading changes the list
// being walked, and goes through the copy from back to front.
void unloadAll() {
    const auto forms = Forms::loadedForms();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        Forms::unload(**it);
    // A null receiver means the deferred deletes of all objects. No event loop runs between tests,
    // so without this call windows marked for deletion would live on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class ScreensTest : public EnvTest {
protected:
    void SetUp() override {
        main = &Forms::get<frmMainMenu>();
        main->show();
    }
    // The windows go first, then the two tables that hold the loaded language. Both tables are
    // globals, so a German text left in them would show up in the next test's windows.
    void TearDown() override {
        unloadAll();
        TranslationEntries.clear();
        TranslatedMessages.clear();
    }
    // Writes under LocalMachine, whereas storedLanguage reads the same path under CurrentUser, so
    // the two helpers never see each other's values. A failed ASSERT leaves just this helper; the
    // calling test carries on.
    void setMachineValue(const QString& name, const QString& text) {
        RegValue v;
        v.type = RegType::String;
        v.text = text;
        ASSERT_EQ(
            env.settings().setValue(RegRoot::LocalMachine, QStringLiteral("Software\\Tallyvane\\Settings"), name, v),
            REG_OK);
    }
    QString storedLanguage() {
        RegValue v;
        if (env.settings().queryValue(RegRoot::CurrentUser, QStringLiteral("Software\\Tallyvane\\Settings"),
                                      QStringLiteral("Language"), v) != REG_OK)
            return QStringLiteral("<none>");
        return v.text;
    }
    // Goes through the menu item as an operator would, then fetches the window that the command
    // loaded. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    frmLanguages& openLanguages() {
        EXPECT_TRUE(main->mnuLanguage->isEnabled());
        main->mnuLanguage->trigger();
        return Forms::get<frmLanguages>();
    }
    // The language the program runs in, as a test of the running program sees it.
    void switchTo(const QString& language) {
        ASSERT_TRUE(LoadTranslation(language));
        LanguageName = language;
        TranslationActive = language != QLatin1String("English");
        // The main window was loaded in SetUp, before the language changed, so it has to be
        // translated again by hand.
        TranslateForm(*main);
    }
    // Returns the index of the first checked option, 0 to 5, or -1 when none is checked. The tests
    // below use 0 for English, 2 for German, 4 for Italian and 5 for Portuguese.
    int checkedOption(frmLanguages& w) {
        for (int i = 0; i < 6; ++i)
            if (w.optLanguage[size_t(i)]->isChecked())
                return i;
        return -1;
    }

    // Set again by the test that unloads everything midway; after unloadAll the old pointer must
    // not be used.
    frmMainMenu* main = nullptr;
};

TEST_F(ScreensTest, TheLanguageWindowShowsTheCurrentChoiceWithoutLoadingAnything) {
    switchTo(QStringLiteral("German"));
    // Any load from here on would fail and show a message.
    QFile::remove(env.programFolder() + QStringLiteral("Languages/German.txt"));
    frmLanguages& w = openLanguages();
    EXPECT_EQ(checkedOption(w), 2);
    EXPECT_EQ(w.SelectedLanguageIndex, 2);
    EXPECT_EQ(w.fraLanguages->title(), QStringLiteral("Bitte wählen Sie eine Sprache"));
    // The options name each language in that language, so this one stays French although the
    // window around it is German.
    EXPECT_EQ(w.optLanguage[3]->text(), QStringLiteral("Français [Traduction automatique]"));
    // Its own texts come through the messages: the title, the paragraph and the button.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Bitte wählen Sie eine Sprache"));
    EXPECT_TRUE(w.Label1->text().startsWith(QStringLiteral("Wir erwägen, Tallyvane"))) << qPrintable(w.Label1->text());
    EXPECT_EQ(w.cmdLanguageSite->text(), QStringLiteral("Sprache anfordern"));
    // German is already the choice, so the click must change nothing: the settings still hold no
    // language afterwards, and no message about the removed file appears.
    w.optLanguage[2]->click();
    EXPECT_EQ(storedLanguage(), QStringLiteral("<none>"));
    EXPECT_TRUE(env.prompts().records().empty());
}

TEST_F(ScreensTest, ChoosingALanguageStoresItAndTranslatesTheMainWindow) {
    frmLanguages& w = openLanguages();
    EXPECT_EQ(checkedOption(w), 0);
    EXPECT_EQ(w.fraLanguages->title(), QStringLiteral("Please Select A Language"));

    w.optLanguage[2]->click();
    EXPECT_EQ(storedLanguage(), QStringLiteral("German"));
    EXPECT_EQ(LanguageName, QStringLiteral("German"));
    EXPECT_TRUE(TranslationActive);
    EXPECT_EQ(main->mnuFile->title(), QStringLiteral("&Hauptmenü"));
    EXPECT_EQ(main->ToolbarButton(4)->toolTip(), QStringLiteral("Druckerverwaltung"));
    EXPECT_EQ(w.fraLanguages->title(), QStringLiteral("Bitte wählen Sie eine Sprache"));
    // Windows opened from now on come up in the language.
    main->mnuAbout->trigger();
    EXPECT_EQ(Forms::get<frmAbout>().windowTitle(), QStringLiteral("Info"));
    EXPECT_TRUE(Forms::get<frmAbout>().lblDownload->text().startsWith(QStringLiteral("Um eine neue Kopie")));
    // Opening the About box closed the language window that was in front, so w is no longer
    // usable. The command loads a new one, which must find its choice from the current language.
    main->mnuLanguage->trigger();
    frmLanguages& again = Forms::get<frmLanguages>();
    EXPECT_EQ(checkedOption(again), 2);

    // Going back to English is stored as a name like the others, not by removing the value, and
    // the texts already replaced by German ones must return to English.
    again.optLanguage[0]->click();
    EXPECT_EQ(storedLanguage(), QStringLiteral("English"));
    EXPECT_EQ(LanguageName, QStringLiteral("English"));
    EXPECT_FALSE(TranslationActive);
    EXPECT_EQ(main->mnuFile->title(), QStringLiteral("&Main"));
    EXPECT_EQ(main->ToolbarButton(4)->toolTip(), QStringLiteral("Printer Management"));
    EXPECT_EQ(again.fraLanguages->title(), QStringLiteral("Please Select A Language"));
    EXPECT_TRUE(env.prompts().records().empty());
}

TEST_F(ScreensTest, ALanguageWhoseFileFailsLeavesTheProgramInEnglish) {
    QFile::remove(env.programFolder() + QStringLiteral("Languages/Italian.txt"));
    // Run from both starting points, because coming from German the failed load must also take the
    // German texts back, while from English it merely has to leave things as they are.
    for (const char* before : {"English", "German"}) {
        SCOPED_TRACE(before);
        switchTo(QString::fromLatin1(before));
        // Unloading and loading again gives a main window that comes up in the language just set,
        // as after a program start. The fixture's pointer is renewed straight after.
        unloadAll();
        main = &Forms::get<frmMainMenu>();
        frmLanguages& w = openLanguages();
        // The answer has to be queued before the click, since the message is shown and answered
        // while the click is being handled.
        env.prompts().expect(Answer::Ok);
        w.optLanguage[4]->click();
        EXPECT_EQ(env.prompts().last().title, QStringLiteral("Translation Error"));
        EXPECT_EQ(LanguageName, QStringLiteral("English"));
        EXPECT_FALSE(TranslationActive);
        // The window and the stored value keep the operator's pick, Italian, although the program
        // itself has fallen back to English.
        EXPECT_EQ(checkedOption(w), 4);
        EXPECT_EQ(storedLanguage(), QStringLiteral("Italian")) << "the next start tries it again";
        EXPECT_EQ(main->mnuFile->title(), QStringLiteral("&Main"));
        // Choosing it again does nothing more.
        w.optLanguage[4]->click();
        EXPECT_EQ(env.prompts().records().size(), 1u);
        env.prompts().clearRecords();
    }
}

TEST_F(ScreensTest, APopUpKeptLoadedTakesTheNewLanguageWhileAWindowOnTheScreenKeepsItsTexts) {
    // The group screen keeps its pick list loaded between showings (the merge shows it too); a one-line pop-up is
    // on the screen; the join-or-create dialog never translates.
    frmAddCheckedGroup& pick = Forms::get<frmAddCheckedGroup>();
    frmOneLiner& onScreen = Forms::get<frmOneLiner>();
    onScreen.show();
    frmJoinOrCreateDB& join = Forms::get<frmJoinOrCreateDB>();
    frmLanguages& w = openLanguages();
    struct Case {
        int option;
        const char* submit;
        const char* title;
    };
    // The last case returns to English, so the kept pop-up must replace "Confirmar" with "Submit"
    // and not just move away from its first texts.
    const Case cases[] = {{2, "Übernehmen", "Angekreuzte Benutzer zur Gruppe hinzufügen"},
                          {5, "Confirmar", "Adicionar usuários marcados ao grupo"},
                          {0, "Submit", "Add Checked Users to Group"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.submit);
        w.optLanguage[size_t(c.option)]->click();
        EXPECT_EQ(pick.cbSubmit->text().toStdString(), c.submit);
        EXPECT_EQ(pick.windowTitle().toStdString(), c.title);
        // The merge's instruction names the button by the word it shows.
        EXPECT_TRUE(Translate(410, QStringLiteral("Select the printer to merge with and then click the Submit button."))
                        .contains(pick.cbSubmit->text()));
        EXPECT_EQ(onScreen.cbSubmit->text().toStdString(), "Submit");
        EXPECT_EQ(join.windowTitle().toStdString(), "Tallyvane 5  First Run Sequence");
    }
    // Opened again, the window takes the language.
    w.optLanguage[5]->click();
    // Without the unload, Forms::get would return the window still on the screen with its old
    // texts. The onScreen reference is dead from here on.
    Forms::unload(onScreen);
    EXPECT_EQ(Forms::get<frmOneLiner>().cbSubmit->text().toStdString(), "Confirmar");
    EXPECT_TRUE(env.prompts().records().empty());
}

TEST_F(ScreensTest, RequestLanguageOpensTheLanguagePage) {
    // The configured address ends in a slash, and the page path is joined to it without a second
    // one.
    setMachineValue(QStringLiteral("MakerSiteAddress"), QStringLiteral("https://www.example.com/"));
    frmLanguages& w = openLanguages();
    w.cmdLanguageSite->click();
    ASSERT_EQ(env.shell().urls.size(), 1u);
    EXPECT_EQ(env.shell().urls[0], QUrl(QStringLiteral("https://www.example.com/TV/Languages.htm")));
}

TEST_F(ScreensTest, AboutShowsTheVersionAndPlaysWithItsPictures) {
    EXPECT_TRUE(main->mnuAbout->isEnabled());
    main->mnuAbout->trigger();
    frmAbout& a = Forms::get<frmAbout>();
    EXPECT_EQ(main->ActiveChild(), &a);
    EXPECT_EQ(a.lblProgName->text(),
              QStringLiteral("Tallyvane %1.%2.%3").arg(TV_VERSION_MAJOR).arg(TV_VERSION_MINOR).arg(TV_VERSION_PATCH));
    EXPECT_TRUE(a.lblProgName->text().startsWith(QStringLiteral("Tallyvane 5.")));
    EXPECT_GE(a.SpeechCounter, 0);
    EXPECT_LE(a.SpeechCounter, 4);

    // Collects the indexes of the speech pictures not hidden. isHidden looks at the picture's own
    // state, whereas isVisible would also depend on the windows around it being shown.
    auto shownSpeech = [&] {
        QList<int> shown;
        for (int i = 0; i < 5; ++i)
            if (!a.imgSaySomething[size_t(i)]->isHidden())
                shown << i;
        return shown;
    };
    // The starting picture can be any from 0 to 4, so it is fixed here. From 3 the next click
    // leads to 4, the last picture, which starts the timer, and the click after that wraps round
    // to 0.
    a.SpeechCounter = 3;
    QTest::mouseClick(a.imgAbout[0], Qt::LeftButton); // only the middle picture answers
    EXPECT_EQ(a.SpeechCounter, 3);
    QTest::mouseClick(a.imgAbout[1], Qt::LeftButton);
    EXPECT_EQ(shownSpeech(), QList<int>{4});
    EXPECT_TRUE(a.TimerOfLove->isActive());
    // The timer's handler is called directly, so the test does not wait for real time. The first
    // tick swaps the outer picture for the first heart, the second moves on to the other heart.
    a.TimerOfLove_Timer();
    EXPECT_TRUE(a.imgAbout[0]->isHidden());
    EXPECT_FALSE(a.imgHearts[0]->isHidden());
    EXPECT_TRUE(a.imgHearts[1]->isHidden());
    a.TimerOfLove_Timer();
    EXPECT_TRUE(a.imgHearts[0]->isHidden());
    EXPECT_FALSE(a.imgHearts[1]->isHidden());

    // Leaving picture 4 must undo all that the timer did: it stops, the hearts are hidden and the
    // first picture is back.
    QTest::mouseClick(a.imgAbout[1], Qt::LeftButton);
    EXPECT_EQ(shownSpeech(), QList<int>{0});
    EXPECT_FALSE(a.TimerOfLove->isActive());
    EXPECT_FALSE(a.imgAbout[0]->isHidden());
    EXPECT_TRUE(a.imgHearts[0]->isHidden());
    EXPECT_TRUE(a.imgHearts[1]->isHidden());
    EXPECT_EQ(a.imgSaySomething[0]->pos(), QPoint(twipsToPixels(7200), twipsToPixels(3600)));
}

TEST_F(ScreensTest, TheDownloadLinkOpensOnlyAWebAddressOrItsOwnPageAndSaysWhenItCannot) {
    // opened says whether the page ends up in a browser. The first two sites differ in their
    // trailing slash, yet both must give a single slash before "d/sdwn.htm".
    struct Case {
        const char* site;
        bool browserWorks;
        QString address;
        bool opened;
    } cases[] = {
        {"https://www.example.com", true, QStringLiteral("https://www.example.com/d/sdwn.htm"), true},
        {"http://www.example.com/", false, QStringLiteral("http://www.example.com/d/sdwn.htm"), false},
        {"file:///usr/bin", true, QStringLiteral("file:///usr/bin/d/sdwn.htm"), false},
        // Nothing configured: the program folder's own page, which the build puts there.
        {"", true, QUrl::fromLocalFile(env.programFolder() + QStringLiteral("Help/d/sdwn.htm")).toString(), true},
    };
    main->mnuAbout->trigger();
    frmAbout& a = Forms::get<frmAbout>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        setMachineValue(QStringLiteral("MakerSiteAddress"), QString::fromLatin1(c.site));
        env.shell().urls.clear();
        env.shell().openResult = c.browserWorks;
        env.prompts().clearRecords();
        if (!c.opened)
            env.prompts().expect(Answer::Ok);
        QTest::mouseClick(a.lblDownload, Qt::LeftButton);
        if (c.opened) {
            ASSERT_EQ(env.shell().urls.size(), 1u);
            EXPECT_EQ(env.shell().urls[0], QUrl(c.address));
            EXPECT_TRUE(env.prompts().records().empty());
        } else {
            // A browser that fails was still handed the address, hence one entry. The file address
            // is turned down before the browser is asked, hence none. Both end in the same
            // message, which spells out the address.
            EXPECT_EQ(env.shell().urls.size(), c.browserWorks ? 0u : 1u);
            EXPECT_EQ(env.prompts().last().text,
                      QStringLiteral("Unable to Launch Browser\r\n\r\nPlease manually launch your browser to the "
                                     "following location:\r\n") +
                          c.address);
            EXPECT_EQ(env.prompts().last().title, QStringLiteral("Tallyvane"));
        }
    }
    EXPECT_EQ(UnhandledErrorCount, 0);
}

} // namespace
