// The colour-mode set-up: the query asked at start-up without a window (its retries on the virtual clock), and the
// dialog's rows, scrolling, update and closing, offscreen.
#include "PrintersFixture.h"

#include "core/Translator.h"
#include "printers/ColorModes.h"
#include "printers/screen/frmColorSetups.h"
#include "startup/StartupHooks.h"
#include "startup/frmMainMenu.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace tv::printertest {
namespace {

// A stand-in for the main window.
class MainStandIn : public QWidget, public Form {
public:
    MainStandIn() : Form(this) { setObjectName(QStringLiteral("frmMainMenu")); }
};

// Fixture for the colour-mode tests. Each test writes PrintCost rows first and only then asks for
// the dialog, because the dialog takes its printer list when it loads. ClrsAvail 0 or Null marks a
// printer without a mode, 2 is what the black-and-white button stores and 3 what the colour button
// stores.
class ColorSetupsTest : public PrintersTest {
protected:
    // The form, ColorModesComplete and the main form are shared by the whole process, so they are
    // put back here before the base class finishes. A test may already have closed the dialog,
    // hence the check: get would otherwise load a new one just to unload it.
    void TearDown() override {
        if (Forms::isLoaded<frmColorSetups>()) {
            Forms::get<frmColorSetups>().SettingsUpdated = true; // no question on the way out
            Forms::unload<frmColorSetups>();
        }
        ColorModesComplete = false;
        Forms::setMainForm(nullptr);
        PrintersTest::TearDown();
    }
    // n printers "P01".. without a colour mode, each with two rows.
    void addPrinters(int n, int first = 1) {
        // The number is padded to two digits so that text order equals number order: 7 gives P07,
        // which sorts before P11. The last argument, ClrsAvail 0, is what makes the printer count
        // as undecided.
        for (int i = first; i < first + n; ++i)
            for (int order : {1, 2})
                addCondition(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), order, -9, -9, -9, 0, 0.05, 0);
    }
    // Loads the form on the first call and returns the same one until it is unloaded.
    frmColorSetups& dialog() { return Forms::get<frmColorSetups>(); }
    // One line for each condition row, not for each printer, as name|ClrsAvail|PColor. A printer
    // with two conditions therefore appears twice, which shows whether an update reached both.
    QStringList modes() {
        return rows(
            QStringLiteral("select PrinterName, ClrsAvail, PColor from PrintCost order by PrinterName, POrder"));
    }
    // Rebuilds the table without ClrsAvail, so the table is still there but a query naming that
    // column fails on every try.
    void breakClrsAvail() {
        main().execute(QStringLiteral("Drop table PrintCost"));
        main().execute(QStringLiteral("Create table PrintCost (PrinterName char(50), POrder integer)"));
    }
};

// A Null mode counts as undecided just as 0 does, while 2 and 3 are left out. The name keeps its
// outer spaces, since later updates have to match the stored text. The list also carries one empty
// entry, which sorts first. No pause means the first try succeeded.
TEST_F(ColorSetupsTest, TheQueryListsPrintersWithoutAModeAsStored) {
    addCondition(QStringLiteral(" Laser 2 "), 1, -9, -9, -9, 0, 0.05, 0);
    addCondition(QStringLiteral("Null mode"), 1, -9, -9, -9, 0, 0.05, 3);
    main().execute(QStringLiteral("Update PrintCost set ClrsAvail=Null where PrinterName='Null mode'"));
    addCondition(QStringLiteral("Mono"), 1, -9, -9, -9, 0, 0.05, 2);
    addCondition(QStringLiteral("Colour"), 1, -9, -9, -9, 0, 0.05, 3);
    QStringList unknown;
    EXPECT_TRUE(GetUnknownPrinters(unknown));
    unknown.sort();
    EXPECT_EQ(unknown, QStringList({QString(), QStringLiteral(" Laser 2 "), QStringLiteral("Null mode")}));
    EXPECT_EQ(env.clock().pauses, 0);
}

TEST_F(ColorSetupsTest, NoneLeftOrNoConnectionIsFalse) {
    addCondition(QStringLiteral("Colour"), 1, -9, -9, -9, 0, 0.05, 3);
    // The list starts with an old entry to prove that the query clears it. With no printer left,
    // the empty entry alone remains and the result is false.
    QStringList unknown{QStringLiteral("stale")};
    EXPECT_FALSE(GetUnknownPrinters(unknown));
    EXPECT_EQ(unknown, QStringList{QString()});
    MainConnection->close();
    EXPECT_FALSE(GetUnknownPrinters(unknown));
    EXPECT_FALSE(env.programEnd().ended);
}

// The pauses lie between tries, so ten tries make nine, and at one second each the virtual clock
// advances 9.0 seconds. Giving up returns false and writes no code to the event log.
TEST_F(ColorSetupsTest, AMissingColumnIsTriedTenTimesWithNinePauses) {
    breakClrsAvail();
    QStringList unknown;
    EXPECT_FALSE(GetUnknownPrinters(unknown));
    EXPECT_EQ(env.clock().pauses, 9);
    EXPECT_DOUBLE_EQ(env.clock().pausedSeconds, 9.0);
    EXPECT_TRUE(errorCodes().isEmpty());
}

TEST_F(ColorSetupsTest, TheConnectionReleasedInAPauseEndsOrReturns) {
    for (bool withMainWindow : {false, true}) {
        SCOPED_TRACE(withMainWindow);
        // The first round ends with the connection released, so each round opens it again before
        // breaking the table.
        OpenDatabase();
        breakClrsAvail();
        MainStandIn mainWindow;
        Forms::setMainForm(withMainWindow ? &mainWindow : nullptr);
        env.programEnd().ended = false;
        const int pausesBefore = env.clock().pauses;
        // With one-second pauses, 2.5 seconds falls inside the third pause. The query then finds
        // no connection and stops after 3 pauses instead of 9: it ends the program when there is
        // no main window, and merely returns false when there is one.
        env.clock().after(2.5, [] { MainConnection.reset(); });
        QStringList unknown;
        EXPECT_FALSE(GetUnknownPrinters(unknown));
        EXPECT_EQ(env.clock().pauses - pausesBefore, 3);
        EXPECT_EQ(env.programEnd().ended, !withMainWindow);
        // mainWindow is destroyed at the end of this round, so the pointer to it must be dropped
        // first.
        Forms::setMainForm(nullptr);
    }
}

TEST_F(ColorSetupsTest, RowsGrowTheDialogAndTheScrollRange) {
    // Rows stop at 90 and the dialog's growth stops at 10 rows. In the two scrolling cases the
    // maximum is the row count less 8: 11 gives 3 and 90 gives 82.
    const struct {
        int printers, rows, growthRows, max;
    } cases[] = {{1, 1, 1, 0}, {7, 7, 7, 0}, {11, 11, 10, 3}, {95, 90, 10, 82}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printers);
        main().execute(QStringLiteral("Delete from PrintCost"));
        addPrinters(c.printers);
        frmColorSetups& d = dialog();
        EXPECT_EQ(d.PrinterRowCount, c.rows);
        EXPECT_EQ(int(d.frSPrinterOption.size()), c.rows);
        EXPECT_EQ(d.FormHeight(), 2172 + c.growthRows * 350);
        EXPECT_EQ(frmColorSetups::TopOf(d.cmdUpdateSettings), d.UpdateTopAtLoad + c.growthRows * 350);
        EXPECT_EQ(frmColorSetups::HeightOf(d.VScroll1), 690 + c.growthRows * 350);
        // The canvas grows with every row, unlike the dialog: 11 rows make it 735 + 3850 = 4585
        // high, while the scroll bar stops at 690 + 3500 = 4190.
        EXPECT_EQ(frmColorSetups::HeightOf(d.pbxColorFrames), 735 + c.rows * 350);
        EXPECT_EQ(d.VScroll1->maximum(), c.max);
        // Row i shows printer i + 1, trimmed; every fifth row is grey; each row is its own exclusive pair.
        EXPECT_EQ(d.lbSPrinterName.back()->text(), QStringLiteral("P%1").arg(c.rows, 2, 10, QLatin1Char('0')));
        for (size_t i = 0; i < d.frSPrinterOption.size(); ++i) {
            const QColor want = i % 5 == 4 ? QColor(224, 224, 224) : QColor(Qt::white);
            ASSERT_EQ(d.frSPrinterOption[i]->palette().color(QPalette::Window), want) << i;
            ASSERT_EQ(frmColorSetups::TopOf(d.frSPrinterOption[i]), 50 + int(i) * 350);
        }
        // The click in row 1 would clear row 0's choice if the rows shared one button group. The
        // images are tested with isHidden because the dialog is never shown here, and isVisible
        // would be false for both.
        d.opSColor[0]->click();
        if (c.rows > 1)
            d.opSBlackandWhite[1]->click();
        EXPECT_TRUE(d.opSColor[0]->isChecked());
        EXPECT_FALSE(d.imgColor[0]->isHidden());
        EXPECT_TRUE(d.imgBlacknWhite[0]->isHidden());
        d.SettingsUpdated = true;
        Forms::unload<frmColorSetups>();
    }
}

TEST_F(ColorSetupsTest, ScrollingMovesTheCanvasAndFollowsTheFocus) {
    addPrinters(13);
    frmColorSetups& d = dialog();
    d.VScroll1->setValue(3);
    EXPECT_EQ(frmColorSetups::TopOf(d.pbxColorFrames), 700 - 3 * 350);
    d.VScroll1->setValue(0);
    // Twelve rows are in view, so at scroll value 0 they are indexes 0 to 11 and this call must
    // not scroll.
    d.opS_GotFocus(11); // the 12th row is shown already
    EXPECT_EQ(d.VScroll1->value(), 0);
    // Qt gives keyboard focus only to a widget in a shown, active window, so the window is
    // activated before setFocus can trigger scrolling.
    d.show();
    d.activateWindow();
    QApplication::setActiveWindow(&d);
    d.opSColor[12]->setFocus(); // the 13th becomes the 12th shown row
    QApplication::processEvents();
    EXPECT_EQ(d.VScroll1->value(), 1);
    // At value 4 the first shown row is index 4, so focusing index 2 has to scroll back to 2.
    d.VScroll1->setValue(4);
    d.opSBlackandWhite[2]->setFocus(); // above the shown rows: it becomes the first
    QApplication::processEvents();
    EXPECT_EQ(d.VScroll1->value(), 2);
    EXPECT_EQ(frmColorSetups::TopOf(d.pbxColorFrames), 700 - 2 * 350);
}

TEST_F(ColorSetupsTest, UpdateWritesDecidedRowsAloneAndRebuildsForTheRest) {
    addCondition(QStringLiteral(" Laser 2 "), 1, 7, -9, -9, 0, 0.05, 0);
    addCondition(QStringLiteral(" Laser 2 "), 2, -9, -9, -9, 0, 0.05, 0);
    addCondition(QStringLiteral("O'Brien"), 1, 7, -9, -9, 0, 0.05, 0);
    addCondition(QStringLiteral("Undecided"), 1, -9, -9, -9, 0, 0.05, 0);
    frmColorSetups& d = dialog();
    ASSERT_EQ(d.PrinterRowCount, 3);
    // Rows are found by their label, which is trimmed, so the test does not depend on the order in
    // which the dialog lists them.
    for (int k = 0; k < 3; ++k) {
        const QString name = d.lbSPrinterName[size_t(k)]->text();
        if (name == QStringLiteral("Laser 2"))
            d.opSBlackandWhite[size_t(k)]->click();
        else if (name == QStringLiteral("O'Brien"))
            d.opSColor[size_t(k)]->click();
    }
    // The answer is queued before the click because the update asks its question while it runs.
    // One undecided printer is enough to bring the message up.
    env.prompts().expect(Answer::Ok);
    d.cmdUpdateSettings_Click();
    EXPECT_EQ(env.prompts().last().text.left(42), QStringLiteral("A few of the printers may have been missed"));
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Tallyvane"));
    // ClrsAvail alone, on every row, by the stored name; PColor stays.
    EXPECT_EQ(modes(), QStringList({QStringLiteral(" Laser 2 |2|7"), QStringLiteral(" Laser 2 |2|-9"),
                                    QStringLiteral("O'Brien|3|7"), QStringLiteral("Undecided|0|-9")}));
    // The form is rebuilt in place, so d stays valid. Row 0 now belongs to another printer and
    // must not keep the choice or image of the one it showed before.
    ASSERT_TRUE(Forms::isLoaded<frmColorSetups>());
    EXPECT_EQ(d.PrinterRowCount, 1);
    EXPECT_EQ(d.frSPrinterOption.size(), 1u);
    EXPECT_EQ(d.lbSPrinterName[0]->text(), QStringLiteral("Undecided"));
    EXPECT_FALSE(d.opSColor[0]->isChecked() || d.opSBlackandWhite[0]->isChecked());
    EXPECT_TRUE(d.imgBlacknWhite[0]->isHidden());
    EXPECT_EQ(d.FormHeight(), 2172 + 350);
    EXPECT_FALSE(ColorModesComplete);

    // Closing after an update asks nothing and leaves the flag.
    Forms::unload(d);
    EXPECT_FALSE(Forms::isLoaded<frmColorSetups>());
    EXPECT_FALSE(ColorModesComplete);
}

TEST_F(ColorSetupsTest, NinetyFivePrintersComeInTwoRounds) {
    addPrinters(95);
    frmColorSetups& d = dialog();
    for (auto* o : d.opSColor)
        o->click();
    // The first update stores the 90 shown printers and reports the rest. P91 to P95 then fill the
    // second round, where the update needs no answer, closes the form and sets ColorModesComplete.
    env.prompts().expect(Answer::Ok);
    d.cmdUpdateSettings_Click();
    EXPECT_EQ(d.PrinterRowCount, 5);
    EXPECT_EQ(d.VScroll1->maximum(), 0);
    EXPECT_EQ(d.lbSPrinterName[0]->text(), QStringLiteral("P91"));
    for (auto* o : d.opSBlackandWhite)
        o->click();
    d.cmdUpdateSettings_Click();
    EXPECT_FALSE(Forms::isLoaded<frmColorSetups>());
    EXPECT_TRUE(ColorModesComplete);
    // Each printer has two conditions, so distinct names are counted; plain rows would give 10 and
    // 180.
    EXPECT_EQ(rows(QStringLiteral("select ClrsAvail, count(distinct PrinterName) from PrintCost group by ClrsAvail")),
              QStringList({QStringLiteral("2|5"), QStringLiteral("3|90")}));
}

// With nothing to decide, row 0 still exists with an empty label and the dialog keeps its base
// height. The update counts as complete.
TEST_F(ColorSetupsTest, AnEmptyListAtLoadClosesOnUpdate) {
    frmColorSetups& d = dialog();
    EXPECT_EQ(d.PrinterRowCount, 0);
    EXPECT_EQ(d.lbSPrinterName[0]->text(), QString());
    EXPECT_EQ(d.FormHeight(), 2172);
    d.cmdUpdateSettings_Click();
    EXPECT_FALSE(Forms::isLoaded<frmColorSetups>());
    EXPECT_TRUE(ColorModesComplete);
}

TEST_F(ColorSetupsTest, ClosingBeforeAnUpdateAsks) {
    addPrinters(1);
    frmColorSetups& d = dialog();
    // No keeps the form loaded and Yes lets it go, whether the exit button or close() started it.
    // Neither way writes a mode or sets ColorModesComplete.
    env.prompts().expect(Answer::No);
    d.cmdExitPopUp->click();
    ASSERT_TRUE(Forms::isLoaded<frmColorSetups>());
    EXPECT_EQ(env.prompts().last().text,
              QStringLiteral("It is not recommended that you exit this screen without setting the appropriate color "
                             "mode settings.\n\nExit Anyway?"));
    EXPECT_EQ(env.prompts().last().buttons, Buttons::YesNo);
    env.prompts().expect(Answer::Yes);
    d.close();
    EXPECT_FALSE(Forms::isLoaded<frmColorSetups>());
    EXPECT_FALSE(ColorModesComplete);
    EXPECT_EQ(modes(), QStringList({QStringLiteral("P01|0|-9"), QStringLiteral("P01|0|-9")}));
}

TEST_F(ColorSetupsTest, EveryCaptionFitsItsControlInEveryLanguage) {
    addPrinters(2);
    for (const char* language : {"English", "German", "French", "Spanish", "Italian", "Portuguese"}) {
        SCOPED_TRACE(language);
        // The language is set before the dialog loads, and the dialog is unloaded after each pass,
        // so that its captions are built anew in the next language.
        ASSERT_TRUE(LoadTranslation(QLatin1String(language)));
        LanguageName = QLatin1String(language);
        TranslationActive = LanguageName != QLatin1String("English");
        frmColorSetups& d = dialog();
        // The run-time row copies row 0's translated captions.
        EXPECT_EQ(d.opSColor[1]->text(), d.opSColor[0]->text());
        for (QWidget* w : std::initializer_list<QWidget*>{d.opSColor[0], d.opSBlackandWhite[0], d.cmdUpdateSettings,
                                                          d.lblInformation2})
            EXPECT_LE(w->sizeHint().width(), w->width()) << w->objectName().toStdString();
        d.SettingsUpdated = true;
        Forms::unload<frmColorSetups>();
    }
    // The language settings are global; without this, later tests would run in Portuguese, the
    // last one in the list.
    ASSERT_TRUE(LoadTranslation(QStringLiteral("English")));
    LanguageName = QStringLiteral("English");
    TranslationActive = false;
}

} // namespace
} // namespace tv::printertest
