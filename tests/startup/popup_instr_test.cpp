// The instruction pop-up: what InitializePopUp shows, the close that runs the caller's statement, and the window
// it is (a tool window of the main window, never modal, one instance).
#include "support/TestEnv.h"
#include "core/PublicDec.h"
#include "startup/frmMainMenu.h"
#include "startup/frmPopUpInstr.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tv;

namespace {

// Exercises the instruction pop-up through the form registry, an open database connection and
// scripted prompt answers. fill() hands the pop-up its texts and a closing statement that inserts
// one row into the Cleared table, so cleared() shows whether, and how often, closing ran it.
// Failures are read back from the event log by tag through reports(), and the answer to the prompt
// they raise has to be queued before the call that fails. Unloading a pop-up can still run its
// statement, so teardown unloads the forms while the connection exists and drops the connection
// last.
class PopUpInstrTest : public EnvTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.installDatabases());
        env.openMainConnection();
        MainConnection->execute(QStringLiteral("Create table Cleared (Who text)"));
    }
    void TearDown() override {
        // Works on its own copy of the list, because unloading changes which forms are loaded
        // while the loop runs.
        const auto forms = Forms::loadedForms();
        for (auto it = forms.rbegin(); it != forms.rend(); ++it)
            Forms::unload(**it);
        // No event loop runs here, so objects waiting for deferred deletion would otherwise
        // outlive the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainConnection.reset();
    }
    // Loads the pop-up if it is not loaded, otherwise returns the loaded one; after an unload the
    // next call gives a fresh form.
    static frmPopUpInstr& popUp() { return Forms::get<frmPopUpInstr>(); }
    // The colon after the tag keeps counts apart: FPU:1 does not match an entry for FPU:10.
    int reports(const QString& tag) {
        return int(env.eventLog().texts().join(QLatin1Char('\n')).count(QStringLiteral("ErrorCode:") + tag + ":"));
    }
    // Steps are passed with their number as index, so entry 0 is a filler; an empty list is
    // accepted too and is what the closing tests use.
    static void fill(frmPopUpInstr& p, const QString& note, int done, const QStringList& steps,
                     const QString& sql = QStringLiteral("Insert into Cleared values ('me')")) {
        p.InitializePopUp(QStringLiteral("Caption"), QStringLiteral("Title"), QStringLiteral("What"), note,
                          uint8_t(done), steps, QStringLiteral("Closing A && B\r\nnext"), QStringLiteral("Again?"),
                          sql);
    }
    QStringList cleared() {
        QStringList out;
        for (db::Recordset rs = MainConnection->query(QStringLiteral("select Who from Cleared")); !rs.eof();
             rs.moveNext())
            out << rs.getText(0);
        return out;
    }
};

TEST_F(PopUpInstrTest, FillsTheStepsItIsGiven) {
    // The empty first entry makes steps.at(1) the text of step 1.
    const QStringList four = {QString(), QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                              QStringLiteral("four")};
    struct Case {
        const char* name;
        QString note;
        int done;
        QStringList steps;
        std::array<bool, 5> stepShown; // 1 to 4
        int reports;
    };
    // Two cases go past what the form holds and expect one report each: four steps done with ticks
    // for three, and a list reaching index 5 with labels for four.
    const Case cases[] = {
        {"an empty note is hidden, no step done", QString(), 0, four, {false, true, true, true, true}, 0},
        {"one done", QStringLiteral("Done for you."), 1, four, {false, true, true, true, true}, 0},
        {"three done", QStringLiteral("Done."), 3, four, {false, true, true, true, true}, 0},
        {"empty steps stay hidden",
         QStringLiteral("n"),
         2,
         QStringList{QString(), QStringLiteral("one"), QString(), QStringLiteral("three")},
         {false, true, false, true, false},
         0},
        {"four done: no fourth tick", QStringLiteral("n"), 4, four, {false, true, true, true, true}, 1},
        {"a fifth step",
         QStringLiteral("n"),
         1,
         four + QStringList{QStringLiteral("five")},
         {false, true, true, true, true},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries of the previous case would otherwise be counted by reports().
        env.eventLog().entries.clear();
        // Each expected report also asks for an answer, so the answers are queued before fill()
        // runs.
        for (int i = 0; i < c.reports; ++i)
            env.prompts().expect(Answer::Ok);
        frmPopUpInstr& p = popUp();
        fill(p, c.note, c.done, c.steps);
        EXPECT_EQ(p.windowTitle(), QStringLiteral("Caption"));
        EXPECT_EQ(p.lblTitle->text(), QStringLiteral("Title"));
        EXPECT_EQ(p.lblWhatStepsDo->text(), QStringLiteral("What"));
        // The pop-up is not shown in this test, so isVisible() would be false throughout;
        // isHidden() tells whether the label itself was hidden.
        EXPECT_EQ(p.lblStepsPreCompleted->isHidden(), c.note.isEmpty());
        if (!c.note.isEmpty()) {
            EXPECT_EQ(p.lblStepsPreCompleted->text(), c.note);
        }
        for (int i = 1; i <= 4; ++i) {
            const bool done = i <= c.done;
            EXPECT_EQ(p.lblStep[size_t(i)]->isHidden(), !c.stepShown[size_t(i)]) << i;
            EXPECT_EQ(p.lblStepName[size_t(i)]->isHidden(), !c.stepShown[size_t(i)]) << i;
            // Guards the at() below as well: the list with empty steps ends at index 3, so reading
            // step 4 would be out of range.
            if (c.stepShown[size_t(i)]) {
                EXPECT_EQ(p.lblStep[size_t(i)]->text(), c.steps.at(i)) << i;
            }
            // Compares both ways: white when done, not white otherwise. With four done, step 4
            // turns white too, although it has no tick.
            EXPECT_EQ(p.lblStep[size_t(i)]->palette().color(QPalette::WindowText) == QColor(Qt::white), done) << i;
            if (done) {
                EXPECT_EQ(p.lblStepName[size_t(i)]->palette().color(QPalette::WindowText), QColor(Qt::black)) << i;
            }
            // A tick follows the done count, not the text: with two done and step 2 empty, its
            // labels are hidden but its tick shows.
            if (i <= 3) {
                EXPECT_EQ(p.ImageStep[size_t(i)]->isHidden(), !done) << i;
            }
        }
        // Whatever failed, the rest was applied.
        EXPECT_EQ(p.lblOtherThings->text(), QStringLiteral("Closing A & B\nnext"));
        EXPECT_EQ(p.cboxShowAgain->text(), QStringLiteral("Again?"));
        EXPECT_EQ(p.OnClearSQL, QStringLiteral("Insert into Cleared values ('me')"));
        EXPECT_EQ(reports(QStringLiteral("FPU:1")), c.reports);
        // With the box checked, the unload below runs no statement.
        p.cboxShowAgain->setChecked(true);
        Forms::unload(p);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The three rounds share one table and one connection, so their order matters: the round that must
// insert nothing comes first, and the one that closes the connection comes last.
TEST_F(PopUpInstrTest, ClosingClearedRunsTheStatement) {
    // Checked: nothing runs, by the exit button.
    fill(popUp(), QString(), 0, {});
    popUp().cmdExitPopUp->click();
    EXPECT_FALSE(Forms::isLoaded<frmPopUpInstr>());
    EXPECT_TRUE(cleared().isEmpty());

    // Cleared: the statement runs once, by the close box.
    fill(popUp(), QString(), 0, {});
    popUp().show();
    popUp().cboxShowAgain->setChecked(false);
    popUp().close();
    EXPECT_FALSE(Forms::isLoaded<frmPopUpInstr>());
    // Comparing the whole list also catches a statement that ran twice on the way from close to
    // unload.
    EXPECT_EQ(cleared(), QStringList{QStringLiteral("me")});

    // Cleared with the connection closed: reported under its tag.
    fill(popUp(), QString(), 0, {});
    popUp().cboxShowAgain->setChecked(false);
    MainConnection->close();
    // Queued before the unload, since the failing statement is reported from inside it.
    env.prompts().expect(Answer::Ok);
    Forms::unload(popUp());
    EXPECT_EQ(reports(QStringLiteral("FPU:3")), 1);
    EXPECT_TRUE(env.eventLog().texts().join(QLatin1Char(' ')).contains(QStringLiteral(":N3704")));
}

TEST_F(PopUpInstrTest, IsAToolWindowOfTheMainWindow) {
    frmMainMenu& main = Forms::get<frmMainMenu>();
    main.show();
    frmPopUpInstr& p = popUp();
    EXPECT_EQ(&popUp(), &p); // one instance
    EXPECT_EQ(p.windowTitle(), QStringLiteral("Tallyvane 5 Welcome"));
    EXPECT_TRUE(p.isWindow());
    // The mask removes the hint flags; equality is needed because Qt::Tool shares its bits with
    // other window types.
    EXPECT_EQ(p.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(p.parentWidget(), &main);
    EXPECT_EQ(p.windowModality(), Qt::NonModal);
    EXPECT_EQ(p.cmdExitPopUp->toolTip(), QStringLiteral("Exit Pop-Up"));
    EXPECT_FALSE(p.cmdExitPopUp->icon().isNull());
    // InitializePopUp is not called in this test, so these are the texts and states the form has
    // on loading.
    EXPECT_TRUE(p.cboxShowAgain->isChecked());
    EXPECT_EQ(p.cboxShowAgain->text(), QStringLiteral("Show this screen on Startup"));
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(p.lblStepName[size_t(i)]->text(), QStringLiteral("Step %1:").arg(i));
        EXPECT_TRUE(p.lblStep[size_t(i)]->isHidden());
    }
    // Resizable: the paragraphs widen and the box keeps to the bottom.
    p.show();
    // Measured once the window is shown, then compared by difference: 100 wider and 60 taller must
    // give a label 100 wider and a box 60 lower.
    const QRect box = p.cboxShowAgain->geometry();
    const int width = p.lblOtherThings->width();
    p.resize(p.width() + 100, p.height() + 60);
    EXPECT_EQ(p.lblOtherThings->width(), width + 100);
    EXPECT_EQ(p.cboxShowAgain->y(), box.y() + 60);
}

} // namespace
