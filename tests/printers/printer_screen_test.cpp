// The printer screen, offscreen: its grid and the refresh that keeps the operator's view, the way into the
// editor, the collection flags, adding a printer by hand, the periodic refresh, and merging and deleting
// printers with their jobs.
#include "PrintersFixture.h"

#include "core/Translator.h"
#include "windows/frmAddCheckedGroup.h"
#include "windows/frmOneLiner.h"
#include "printers/PrinterManagementData.h"
#include "printers/screen/PrinterGridModel.h"
#include "printers/screen/frmPrinterManagement.h"
#include "printers/screen/frmPrinterManagement_EditPrinter.h"
#include "startup/frmMainMenu.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

namespace tv::printertest {
namespace {

using Screen = frmPrinterManagement;
using Editor = frmPrinterManagement_EditPrinter;

// Drives the printer management screen offscreen and checks both what it shows and what it writes
// to the database. Tests put rows in with addCondition, addJobs and addBytesPerPage, open the
// screen, call its handlers or click its controls, and read the outcome back with lines,
// openPrinters and everything. Answers for pop-ups and prompts have to be registered before the
// step that shows them, because that step only returns once they are closed. RefreshPrintersFlags
// and LanguageName live outside the fixture and are set before open, since the screen takes its
// controls and widths from them while loading.
class PrinterScreenTest : public PrintersTest {
protected:
    // The flags start at 11, with which the screen comes up with the first option chosen and the
    // startup box ticked. A test about adding by hand has to set another value, such as 64, before
    // it calls open.
    void SetUp() override {
        PrintersTest::SetUp();
        RefreshPrintersFlags = 11;
        LanguageName = QStringLiteral("English");
        // The editor, shown modally, is closed by the operator at once.
        editorAction([](Editor&) {});
    }
    // Prompts are allowed first, so that one raised while the forms close does not fail a test
    // that is already over. The forms close before the base class tears down what it set up, and
    // the language is put back because some tests end in another one.
    void TearDown() override {
        env.prompts().failOnUnexpected = false;
        CloseEveryForm();
        LanguageName = QStringLiteral("English");
        PrintersTest::TearDown();
    }

    // The fixed size makes the number of lines in view repeatable, which the scrolling test
    // depends on, and processing events lets the layout settle before anything is measured. The
    // reference is good until the form is unloaded.
    Screen& open() {
        Screen& s = Forms::get<Screen>();
        s.resize(900, 600);
        s.show();
        QCoreApplication::processEvents();
        return s;
    }
    // The visible lines, "name|monitor" for a printer and "  source|size|colour|res|price" for a condition.
    static QStringList lines(Screen& s) {
        QStringList out;
        // Row 0 is the header and Rows() counts it, so four lines give Rows() == 5. Conditions
        // under a closed printer are not counted at all. A condition line is recognised by its
        // empty printer name in column 1.
        for (int r = 1; r < s.Rows(); ++r) {
            if (!s.TextMatrix(r, 1).isEmpty()) {
                out << s.TextMatrix(r, 1) + QLatin1Char('|') + s.TextMatrix(r, 2);
            } else {
                QStringList cells;
                for (int c = PrinterGridModel::ColSource; c <= PrinterGridModel::ColPrice; ++c)
                    cells << s.TextMatrix(r, c);
                out << QStringLiteral("  ") + cells.join(QLatin1Char('|'));
            }
        }
        return out;
    }
    // Only printer lines are asked whether they are open, as condition lines have no name. A
    // printer shown on two lines because Monitored differs is listed once for each open line.
    QStringList openPrinters(Screen& s) {
        QStringList out;
        for (int r = 1; r < s.Rows(); ++r)
            if (!s.TextMatrix(r, 1).isEmpty() && s.RowExpanded(r))
                out << s.TextMatrix(r, 1);
        return out;
    }
    // A snapshot to compare before and after a step that must write nothing. Each table query has
    // an order, so equal contents give equal lists. Jobs enter only as a count per printer: a job
    // moved to another printer shows, a change to its pages would not.
    QStringList everything() {
        return rows(QStringLiteral("select * from PrintCost order by pkid")) +
               rows(QStringLiteral("select PrinterName, BytesPerPage from BPPA order by 1")) +
               rows(QStringLiteral("select PrinterUsed, count(*) from PrintJobs group by 1 order by 1")) +
               refreshPrinters();
    }
    void addJobs(const QString& printer, int n) {
        for (int i = 0; i < n; ++i) {
            db::Command ins(main(), QStringLiteral("INSERT INTO PrintJobs (PrinterUsed, PrintUser, PDateTimeStamp, "
                                                   "PagesPrinted) VALUES (?, 'bob', '2026-01-10 09:00:00', 1)"));
            ins.bind(0, printer).execute();
        }
    }
    void addBytesPerPage(const QString& printer, int bpp) {
        db::Command(main(), QStringLiteral("INSERT INTO BPPA (PrinterName, BytesPerPage) VALUES (?, ?)"))
            .bind(0, printer)
            .bind(1, bpp)
            .execute();
    }
    // Answers the one-line pop-up with a text, or with its exit button when text is nullopt.
    void answerOneLiner(std::optional<QString> text) {
        // nullopt presses the exit button, while an empty string is submitted as typed, so the two
        // ways of giving no name stay apart. What the pop-up looked like is recorded before it is
        // answered.
        env.modals().answer<frmOneLiner>([text, this](frmOneLiner& f) {
            ++oneLinerShown;
            lastOneLinerCaption = f.windowTitle();
            // The four lines of the instruction all show.
            instructionFits =
                f.lblInstructions->height() >= f.lblInstructions->heightForWidth(f.lblInstructions->width()) &&
                f.txtUserData->y() >= f.lblInstructions->geometry().bottom() &&
                f.cmdExitPopUp->geometry().bottom() < f.height();
            // The return matters: past this point the optional is dereferenced, which needs a
            // value.
            if (!text) {
                f.cmdExitPopUp_Click();
                return;
            }
            f.txtUserData->setText(*text);
            f.cbSubmit_Click();
        });
    }

    // Every showing of the condition editor: the printer it opened is noted, the action runs as the operator's
    // work in it, and the editor is closed.
    void editorAction(std::function<void(Editor&)> action) {
        // The name is noted before the action runs, so the record shows what the screen passed in.
        // The unload ends the showing, so an action need not close the editor itself.
        env.modals().answer<Editor>([this, action](Editor& e) {
            edited << e.PrinterName;
            action(e);
            Forms::unload(e);
        });
    }

    QStringList edited; // the printers the editor was shown with
    // Counts the showings; a test sets it to 0 to prove that a later click brings up no pop-up.
    int oneLinerShown = 0;
    QString lastOneLinerCaption;
    // True when the label is as tall as its wrapped text needs at its width, the text box starts
    // no higher than the label's bottom edge, and the exit button ends inside the form.
    bool instructionFits = false;
};

// Grid ------------------------------------------------------------------------------------------------------

TEST_F(PrinterScreenTest, TheGridListsPrintersInOrderWithTheirListedConditions) {
    // Added with order 2 before order 1, so the expected listing below shows that conditions are
    // sorted by POrder and not by insertion. The printer names mix cases for the same reason:
    // "beta" comes before "Laser 2" only when case is ignored.
    addCondition(QStringLiteral("Laser 2"), 2, 2, 9, -9, 90000, 1.5);
    addCondition(QStringLiteral("Laser 2"), 1);
    addCondition(QStringLiteral("Alpha"), 1, -9, -9, -9, 0, 0.1, 3, -1);
    addCondition(QStringLiteral("Alpha"), 2, -9, -9, -9, 0, 0.2, 3, 0); // Monitored differs: a second line
    addCondition(QStringLiteral("beta"), 1, -9, 999);                   // no paper kind 999: not listed
    addCondition(QStringLiteral("beta"), 2, -9, -9, -9, 0, 12.345);
    addCondition(QStringLiteral("Hidden"), 1, -9, 999); // only an unlisted row: no line at all

    Screen& s = open();
    // Watches the model's structure and signals while lines open and close. In Fatal mode an
    // inconsistency stops the program at the spot instead of surfacing later as a wrong line.
    QAbstractItemModelTester tester(s.AdodcForHierarchy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(lines(s), (QStringList{"Alpha|Yes", "Alpha|No", "beta|Yes", "Laser 2|Yes"})); // all closed
    s.cmdExpandAll_Click();
    EXPECT_EQ(lines(s), (QStringList{"Alpha|Yes", "  Any|Any|Any|0|.10", "Alpha|No", "  Any|Any|Any|0|.20", "beta|Yes",
                                     "  Any|Any|Any|0|12.35", "Laser 2|Yes", "  Any|Any|Any|0|.05",
                                     "  Any|A4 210 x 297 mm|Color|90000|1.50"}));
    s.cmdCollapseAll_Click();
    // The header and the four printer lines; the conditions no longer count.
    EXPECT_EQ(s.Rows(), 5);
}

// Units are ten-thousandths, so 15000 is 1.50. Halves round up: 123449 gives 12.34 and 123450
// gives 12.35. There is no zero before the point, and an amount that rounds to nothing loses its
// sign, as -49 does.
TEST(PriceText, FormatsAsHashHashPointZeroZero) {
    const struct {
        int64_t units;
        const char* text;
    } cases[] = {{500, ".05"},      {15000, "1.50"}, {0, ".00"},   {123449, "12.34"},
                 {123450, "12.35"}, {-500, "-.05"},  {-49, ".00"}, {1000000, "100.00"}};
    for (const auto& c : cases)
        EXPECT_EQ(PriceText(db::Money::fromUnits(c.units)), QString::fromLatin1(c.text)) << c.units;
}

// Widths are held in twips and converted to pixels for the view, and both are checked. Only the
// last three columns vary by language. They share 3060 twips everywhere except in German, where
// 720 + 1290 + 1080 makes 3090, and there the two pictures also stand further right.
TEST_F(PrinterScreenTest, ColumnWidthsAndPicturesFollowTheLanguage) {
    const struct {
        const char* language;
        std::array<int, 8> widths;
        int image4, image6;
    } cases[] = {
        {"English", {300, 1850, 800, 1200, 1200, 960, 900, 1200}, 5080, 7560},
        {"German", {300, 1850, 800, 1200, 1200, 720, 1290, 1080}, 5700, 7780},
        {"Spanish", {300, 1850, 800, 1200, 1200, 1010, 900, 1150}, 5080, 7560},
        {"Italian", {300, 1850, 800, 1200, 1200, 1060, 900, 1100}, 5080, 7560},
        {"French", {300, 1850, 800, 1200, 1200, 960, 900, 1200}, 5080, 7560},
    };
    for (const auto& c : cases) {
        // Only the language name is switched, no translation is loaded: the widths depend on the
        // name alone. It has to be set before the screen is opened.
        LanguageName = QString::fromLatin1(c.language);
        Screen& s = open();
        for (int col = 0; col < 8; ++col) {
            EXPECT_EQ(s.ColumnWidthTwips(col), c.widths[size_t(col)]) << c.language << " column " << col;
            EXPECT_EQ(s.MSHFlexGrid1->columnWidth(col), twipsToPixels(c.widths[size_t(col)])) << c.language;
        }
        EXPECT_EQ(s.imgPrinterManagement[4]->x(), twipsToPixels(c.image4)) << c.language;
        EXPECT_EQ(s.imgPrinterManagement[6]->x(), twipsToPixels(c.image6)) << c.language;
        Forms::unload(s);
        // Deferred deletes are not carried out by a plain processEvents at this level, so they are
        // sent explicitly. Otherwise the old form could still exist when the next language opens
        // its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PrinterScreenTest, RefreshKeepsTheOpenPrintersAndTheRowOrTakesTheLastRow) {
    for (const char* p : {"A", "B", "C"}) {
        addCondition(QString::fromLatin1(p), 1);
        addCondition(QString::fromLatin1(p), 2, 2);
    }
    Screen& s = open();
    // B is opened before C because its two conditions push C from row 3 down to row 5.
    s.SetRowExpanded(2, true); // B: rows 1 A, 2 B, 3-4 its conditions, 5 C
    s.SetRowExpanded(5, true); // C
    s.SetRow(4);
    s.SetCol(3);
    // With AA the lines become A, AA, B, two conditions, C, two conditions. The refresh keeps the
    // row number, not the line: row 4 was B's second condition and is now its first.
    addCondition(QStringLiteral("AA"), 1); // a new line above B
    s.RefreshPrinterGrid(true);
    EXPECT_EQ(openPrinters(s), (QStringList{"B", "C"}));
    EXPECT_EQ(s.Row(), 4);
    EXPECT_EQ(s.Col(), 3);

    main().execute(QStringLiteral("DELETE FROM PrintCost WHERE PrinterName IN ('B', 'C')"));
    // Row 8 is the last line of the grid as it still stands, since the deletion is not shown until
    // the refresh. Afterwards only two lines are left, so the row falls back from 8 to 2.
    s.SetRow(8);
    s.RefreshPrinterGrid(true);
    EXPECT_EQ(lines(s), (QStringList{"A|Yes", "AA|Yes"}));
    EXPECT_EQ(s.Row(), 2); // the last row

    // With false nothing of the old view is kept: the row goes from 2 back to 1.
    s.RefreshPrinterGrid(false); // the grid stands on its first line
    EXPECT_EQ(s.Rows(), 3);
    EXPECT_EQ(s.Row(), 1);
}

// After a refresh the selected line shows: one out of sight becomes the top line; one in sight stays where it is.
TEST_F(PrinterScreenTest, RefreshBringsASelectedLineOutOfSightToTheTop) {
    // The numbers are padded to three digits so that text order equals number order and row n
    // holds printer n, for example P060 in row 60.
    for (int i = 0; i < 150; ++i)
        addCondition(QStringLiteral("P%1").arg(i + 1, 3, 10, QLatin1Char('0')), 1);
    Screen& s = open();
    ASSERT_EQ(s.Rows(), 151);
    // The printer of the line at the top of the grid's view.
    const auto topLine = [&] {
        // The point lies at the left edge, in the first column, so the name is fetched from the
        // printer column of the same line.
        return s.MSHFlexGrid1->indexAt(QPoint(1, 1))
            .siblingAtColumn(PrinterGridModel::ColPrinterName)
            .data()
            .toString();
    };
    // The cases rest on this. With at most fifty lines in view, the view at the top ends by row 50
    // and the view at the bottom starts no earlier than row 101, so rows 100 and 60 really are out
    // of sight while row 3 is in sight.
    ASSERT_LT(s.MSHFlexGrid1->indexAt(QPoint(1, s.MSHFlexGrid1->viewport()->height() - 1)).row(), 50)
        << "the grid must not show fifty lines at once";
    const struct {
        int row;
        bool viewAtBottom; // else at the top, when the refresh starts
        const char* top;   // the printer at the top after the refresh
    } cases[] = {{100, false, "P100"}, {3, false, "P001"}, {60, true, "P060"}};
    for (const auto& c : cases) {
        // The row is chosen before scrolling, so that whatever the choice does to the view, the
        // refresh starts from the position the case names.
        s.SetRow(c.row);
        if (c.viewAtBottom)
            s.MSHFlexGrid1->scrollToBottom();
        else
            s.MSHFlexGrid1->scrollToTop();
        s.RefreshPrinterGrid(true);
        QCoreApplication::processEvents();
        EXPECT_EQ(s.Row(), c.row);
        EXPECT_EQ(topLine(), QString::fromLatin1(c.top)) << c.row;
    }
}

TEST_F(PrinterScreenTest, AGridThatCannotBeReadIsEmptyAndReportedOnce) {
    addCondition(QStringLiteral("A"), 1);
    Screen& s = open();
    ASSERT_EQ(s.Rows(), 2);
    // The conditions themselves stay intact. Losing this lookup table is enough to make the grid's
    // query fail, so the old line must go as well and only the header remains.
    main().execute(QStringLiteral("DROP TABLE PaperSources"));
    env.prompts().failOnUnexpected = false; // the error's own report
    s.RefreshPrinterGrid(true);
    EXPECT_EQ(s.Rows(), 1);
    // The whole list is compared, so a second report of the same failure would fail the test too.
    EXPECT_EQ(errorCodes(), QStringList{"FPM:10.20:N-2147217865"});
}

// The way into the editor -------------------------------------------------------------------------------------

TEST_F(PrinterScreenTest, EditingFromAConditionLineOpensItsPrinterThenOnlyItIsOpen) {
    addCondition(QStringLiteral("A"), 1);
    addCondition(QStringLiteral("B"), 1);
    addCondition(QStringLiteral("B"), 2, 2);
    addCondition(QStringLiteral("C"), 1);
    Screen& s = open();
    s.cmdExpandAll_Click();
    s.SetRow(5); // B's second condition: 1 A, 2 its row, 3 B, 4 and 5 its rows
    // The action runs while the click below is still waiting for the editor, so the third
    // condition can only appear on the grid if the screen reads the table again afterwards.
    editorAction([&](Editor&) { addCondition(QStringLiteral("B"), 3); }); // the editor added a condition
    s.cmdEditConditions_Click();
    EXPECT_EQ(edited, QStringList{"B"});
    // Every printer was open before the edit. Unlike a plain refresh, coming back from the editor
    // closes the others and puts the row on the printer's own line, not on the condition it
    // started from.
    EXPECT_EQ(openPrinters(s), QStringList{"B"});
    EXPECT_EQ(s.TextMatrix(s.Row(), 1), "B");
    EXPECT_EQ(lines(s).size(), 6); // A, B with three conditions, C

    // Enter in the grid and the double click take the same way.
    QTest::keyClick(s.MSHFlexGrid1, Qt::Key_Return);
    EXPECT_EQ(edited, (QStringList{"B", "B"}));
}

TEST_F(PrinterScreenTest, EditingWithoutPrintersDoesNothingAndAGonePrinterLeavesRowOne) {
    // The table is empty, so the grid has only its header and there is no printer to hand to the
    // editor.
    Screen& s = open();
    s.cmdEditConditions_Click();
    EXPECT_TRUE(edited.isEmpty());

    addCondition(QStringLiteral("A"), 1);
    addCondition(QStringLiteral("B"), 1);
    s.RefreshPrinterGrid(false);
    s.SetRow(2);
    editorAction([&](Editor&) {
        main().execute(QStringLiteral("DELETE FROM PrintCost WHERE PrinterName = 'B'")); // another console
    });
    s.cmdEditConditions_Click();
    EXPECT_EQ(edited, QStringList{"B"});
    // B was edited but no longer exists when the grid is read again, so there is no line to return
    // to: the row becomes 1 and A is not opened in its place.
    EXPECT_EQ(s.Row(), 1);
    EXPECT_TRUE(openPrinters(s).isEmpty());
}

// Collection flags ---------------------------------------------------------------------------------------------

TEST(CollectionFlags, RulesOfTheOptionsAndTheBox) {
    // Of the values tried, those with 8 or 32 set load as option 0 and those with neither load as
    // option 2. Option 1 never comes from loading here, although it can be clicked.
    EXPECT_EQ(CollectionOptionOnLoad(11), 0);
    EXPECT_EQ(CollectionOptionOnLoad(32), 0);
    EXPECT_EQ(CollectionOptionOnLoad(3), 2);
    EXPECT_EQ(CollectionOptionOnLoad(64 | 16), 2);
    // The bits 1 and 2 are kept and the rest is replaced by the option's own bit: 15 with option 2
    // keeps 3 and adds 64, giving 67, and 67 with option 0 keeps 3 and adds 8, giving 11. Options
    // 0 and 1 write the same value. Bits 4, 16 and 32 do not survive, so 52 becomes 64.
    const struct {
        int32_t copy;
        int option;
        int32_t written;
    } options[] = {{15, 2, 67}, {67, 0, 11}, {67, 1, 11}, {0, 0, 8}, {0, 1, 8}, {32 | 16 | 4, 2, 64}};
    for (const auto& c : options)
        EXPECT_EQ(FlagsForCollectionOption(c.copy, c.option), c.written) << c.copy << " option " << c.option;
    // The box sets or clears 1 and 2 together, turning 67 into 64 and back. Here the mode bits
    // survive, unlike with the options: 53 becomes 48.
    EXPECT_EQ(FlagsForDailyRetrieval(67, false), 64);
    EXPECT_EQ(FlagsForDailyRetrieval(64, true), 67);
    EXPECT_EQ(FlagsForDailyRetrieval(16 | 32 | 4 | 1, false), 48); // a pending request dropped
}

// In these cases the box is ticked when bit 1 is set, so 65 ticks it and 2 does not. It is enabled
// only with option 0, where the button asks for a refresh; with option 2 the button adds by hand.
TEST_F(PrinterScreenTest, LoadingSetsTheControlsFromTheCopyAndWritesNothing) {
    const struct {
        int32_t copy;
        int option;
        bool ticked, boxEnabled;
        const char* button;
    } cases[] = {{11, 0, true, true, "Refresh Printers"},
                 {32, 0, false, true, "Refresh Printers"},
                 {2, 2, false, false, "Manually Add Printer"},
                 {65, 2, true, false, "Manually Add Printer"}};
    for (const auto& c : cases) {
        RefreshPrintersFlags = c.copy;
        // Taken before the screen opens, so anything written while loading would show. Setting the
        // options and the box from the copy must not be taken for the operator's click.
        const QStringList before = everything();
        Screen& s = open();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(s.optCollectPrinters[size_t(i)]->isChecked(), i == c.option) << c.copy;
        EXPECT_EQ(s.cboxRefreshPrintersOnStartup->isChecked(), c.ticked) << c.copy;
        EXPECT_EQ(s.cboxRefreshPrintersOnStartup->isEnabled(), c.boxEnabled) << c.copy;
        EXPECT_EQ(caption(s.cmdRetrieveNewPrinters), QString::fromLatin1(c.button)) << c.copy;
        EXPECT_EQ(everything(), before) << c.copy;
        EXPECT_EQ(RefreshPrintersFlags, c.copy);
        Forms::unload(s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(PrinterScreenTest, RequestOptionAndBoxWriteTheSequenceOfValues) {
    RefreshPrintersFlags = 11;
    Screen& s = open();
    env.prompts().expect(Answer::Ok);
    s.cmdRetrieveNewPrinters->click();
    // The request adds 4 to the 11 in every server's row. The copy in memory stays at 11, so the
    // pending request is not carried into values worked out from it later.
    EXPECT_EQ(refreshPrinters(), (QStringList{"OTHER|15", "PRINTSRV|15"}));
    EXPECT_EQ(RefreshPrintersFlags, 11);

    const qint64 before = env.clock().elapsedMs();
    // Worked out from the copy, 11, and not from the 15 in the table: 3 is kept and 64 added. The
    // request just sent is thereby gone from the table.
    s.optCollectPrinters[2]->click();
    EXPECT_EQ(env.clock().elapsedMs() - before, 200); // one 0.2 s step
    EXPECT_EQ(refreshPrinters(), (QStringList{"OTHER|67", "PRINTSRV|67"}));
    EXPECT_EQ(caption(s.cmdRetrieveNewPrinters), "Manually Add Printer");
    EXPECT_FALSE(s.cboxRefreshPrintersOnStartup->isEnabled());

    // Option 2 has disabled the box, and click() does nothing on a disabled button.
    s.cboxRefreshPrintersOnStartup->setEnabled(true); // the box's rule on its own
    s.cboxRefreshPrintersOnStartup->click();
    EXPECT_EQ(refreshPrinters(), (QStringList{"OTHER|64", "PRINTSRV|64"}));
    s.cboxRefreshPrintersOnStartup->click();
    EXPECT_EQ(refreshPrinters(), (QStringList{"OTHER|67", "PRINTSRV|67"}));

    s.optCollectPrinters[1]->click();
    EXPECT_EQ(refreshPrinters(), (QStringList{"OTHER|11", "PRINTSRV|11"}));
    EXPECT_EQ(RefreshPrintersFlags, 11);
    // Two option changes of 200 ms each; the two clicks on the box in between take no time on the
    // test clock.
    EXPECT_EQ(env.clock().elapsedMs() - before, 400);
}

// Adding by hand -------------------------------------------------------------------------------------------------

TEST_F(PrinterScreenTest, AddingByHandRefusesWhatIsNotANewPrinter) {
    addCondition(QStringLiteral("Laser 2"), 1);
    addCondition(QStringLiteral("Hidden"), 1, -9, 999); // listed nowhere on the grid, yet there
    RefreshPrintersFlags = 64;
    // The existing names are refused whatever their case or surrounding blanks, and also when the
    // grid does not list them. Only the overlong name is answered with a message.
    const struct {
        const char* label;
        std::optional<QString> typed;
        bool tooLong;
    } cases[] = {
        {"empty", QString(), false},
        {"blanks", QStringLiteral("   "), false},
        {"exit", std::nullopt, false},
        {"other case", QStringLiteral("LASER 2"), false},
        {"blanks around", QStringLiteral("  laser 2 "), false},
        {"only hidden rows", QStringLiteral("hidden"), false},
        {"51 characters", QString(51, QLatin1Char('x')), true},
    };
    Screen& s = open();
    for (const auto& c : cases) {
        // The snapshot covers the request flags too, so a refused name must neither be stored nor
        // lead to a request to the service.
        const QStringList before = everything();
        answerOneLiner(c.typed);
        if (c.tooLong)
            env.prompts().expect(Answer::Ok);
        s.cmdRetrieveNewPrinters_Click();
        EXPECT_EQ(everything(), before) << c.label;
        EXPECT_FALSE(s.tmrRefreshPrintersCheck->isActive()) << c.label;
        EXPECT_EQ(lastOneLinerCaption, "Manually add a Printer");
        EXPECT_TRUE(instructionFits);
    }
    ASSERT_FALSE(env.prompts().records().empty());
    // The overlong name is the last case, so the last recorded prompt is the one about it.
    EXPECT_TRUE(env.prompts().records().back().text.contains(QStringLiteral("50 characters")));
}

TEST_F(PrinterScreenTest, AddingByHandStoresTheNameSendsTheRequestAndStartsTheTimer) {
    RefreshPrintersFlags = 64 | 16;
    Screen& s = open();
    // The blanks must be trimmed, and the apostrophe must reach the table unchanged and without
    // breaking the statement.
    answerOneLiner(QStringLiteral("  O'Brien's  "));
    env.prompts().expect(Answer::Ok);
    s.cmdRetrieveNewPrinters_Click();
    EXPECT_EQ(rows(QStringLiteral("select PrinterName, PricePerPage, Monitored, ClrsAvail, PColor, PSize, PTray, "
                                  "PResolution, POrder from PrintCost")),
              QStringList{"O'Brien's|0.05|0|0|-9|-9|-9|0|1"});
    // 64 + 16 is 80, and the request adds 4, giving 84 in the table while the copy stays at 80.
    EXPECT_EQ(refreshPrinters(), (QStringList{"OTHER|84", "PRINTSRV|84"}));
    EXPECT_EQ(RefreshPrintersFlags, 80);
    const auto& shown = env.prompts().records().back();
    EXPECT_EQ(shown.title, "Refresh Printers Request");
    EXPECT_EQ(shown.text, "A Request has been made to the Tallyvane Service to Refresh the Printers.\r\n\r\n"
                          "Depending on how busy the service is this may take a few minutes.\r\n"
                          "Additionally, the Tallyvane service searches for new printers each time it is started as "
                          "well as once a day.\r\n\r\n"
                          "This screen will refresh every 30 seconds to see if the new printer has been added.");
    EXPECT_TRUE(s.tmrRefreshPrintersCheck->isActive());
    EXPECT_EQ(s.tmrRefreshPrintersCheck->interval(), 30000);

    // In mode 8 the button asks for nothing.
    s.optCollectPrinters[0]->click();
    // The first click has already counted one pop-up, so the counter starts again. Choosing option
    // 0 turned 80 into 8, and the request then makes it 12.
    oneLinerShown = 0;
    env.prompts().expect(Answer::Ok);
    s.cmdRetrieveNewPrinters_Click();
    EXPECT_EQ(oneLinerShown, 0);
    EXPECT_EQ(refreshPrinters(), (QStringList{"OTHER|12", "PRINTSRV|12"}));
}

// The periodic refresh ------------------------------------------------------------------------------------------

TEST_F(PrinterScreenTest, TheTimerRefreshesOnlyWhileTheScreenIsInFrontWithoutADialog) {
    // The screen has to be a child of the main window here, because whether it counts as the one
    // in front depends on the window that is active there.
    frmMainMenu& menu = Forms::get<frmMainMenu>();
    menu.show();
    Screen& s = Forms::get<Screen>();
    menu.ShowChild(s);
    QCoreApplication::processEvents();
    ASSERT_TRUE(s.IsActiveScreen());

    env.prompts().expect(Answer::Ok);
    s.cmdRetrieveNewPrinters_Click();
    addCondition(QStringLiteral("New One"), 1); // the service found it
    // The clock is the test's own, so no real time passes. One second short of the interval the
    // new printer must not show yet, and Rows() is still the header alone.
    env.clock().advance(29);
    EXPECT_EQ(s.Rows(), 1);
    env.clock().advance(1);
    EXPECT_EQ(lines(s), QStringList{"New One|Yes"});

    // A dialog open over it: no refresh.
    addCondition(QStringLiteral("Second"), 1);
    {
        QDialog dialog;
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QCoreApplication::processEvents();
        // A full interval passes with "Second" already in the table, yet the grid keeps one line
        // and its header. The dialog goes away at the end of this block.
        env.clock().advance(30);
        EXPECT_EQ(s.Rows(), 2);
    }
    // Another child window in front: none either.
    QWidget other;
    QMdiSubWindow* sub = menu.mdiArea->addSubWindow(&other);
    sub->show();
    menu.mdiArea->setActiveSubWindow(sub);
    QCoreApplication::processEvents();
    env.clock().advance(30);
    EXPECT_EQ(s.Rows(), 2);
    // Takes the widget out of its window and leaves it without a parent, as it belongs to this
    // function's stack and not to the main window.
    menu.mdiArea->removeSubWindow(&other);
    menu.ShowChild(s);
    QCoreApplication::processEvents();
    // The skipped rounds did not stop the timer: with the screen in front again, the next one
    // finds "Second" and makes two lines and the header.
    env.clock().advance(30);
    EXPECT_EQ(s.Rows(), 3);
}

TEST_F(PrinterScreenTest, TheMenuItemAndToolbarButtonOpenTheScreen) {
    frmMainMenu& menu = Forms::get<frmMainMenu>();
    EXPECT_TRUE(menu.mnuPrinterManagement->isEnabled());
    EXPECT_TRUE(menu.ToolbarButton(4)->isEnabled());
    menu.ToolbarButton(4)->trigger();
    // Stops the test here if no child window opened, since the next line dereferences the pointer.
    ASSERT_NE(menu.ActiveChild(), nullptr);
    EXPECT_EQ(menu.ActiveChild()->formName(), "frmPrinterManagement");
}

// Merging and deleting ----------------------------------------------------------------------------------------

class MergeTest : public PrinterScreenTest {
protected:
    // Each printer gets two conditions and a bytes-per-page row, so that a merge or a delete has
    // something to remove in both tables. The jobs come to four for A'1, counting the one in lower
    // case, two for B and one for C. The apostrophe tests how names are put into statements.
    void SetUp() override {
        PrinterScreenTest::SetUp();
        for (const char* p : {"A'1", "B", "C"}) {
            addCondition(QString::fromLatin1(p), 1);
            addCondition(QString::fromLatin1(p), 2, 2, -9, -9, 0, 0.3);
            addBytesPerPage(QString::fromLatin1(p), 1000);
        }
        addJobs(QStringLiteral("A'1"), 3);
        addJobs(QStringLiteral("a'1"), 1); // the same printer as the column compares
        addJobs(QStringLiteral("B"), 2);
        addJobs(QStringLiteral("C"), 1);
    }
    // Chooses an entry of the pick list by its text ("" for Exit).
    void pick(const QString& text) {
        // Everything offered is recorded before the choice is made, as the form is gone
        // afterwards. Each entry is kept as its text and picture number, for example "B:6".
        env.modals().answer<frmAddCheckedGroup>([text, this](frmAddCheckedGroup& f) {
            offered.clear();
            for (int r = 0; r < f.Entries().rowCount(); ++r) {
                const auto& item = f.Entries().item(r);
                offered << QStringLiteral("%1:%2").arg(item.text).arg(item.picture);
            }
            caption = f.windowTitle();
            // Qualified because the member named caption hides the function of that name inside
            // this class.
            instruction = tv::caption(f.lblInstructions);
            if (text.isEmpty()) {
                f.cmdExitPopUp_Click();
                return;
            }
            // Entries are read from 0 but selected from 1, hence r + 1. A text that matches no
            // entry leaves the selection as it was, and Submit is still clicked.
            for (int r = 0; r < f.Entries().rowCount(); ++r)
                if (f.Entries().item(r).text == text)
                    f.SelectPosition(r + 1);
            f.cbSubmit_Click();
        });
    }
    QStringList offered;
    QString caption, instruction;
};

TEST_F(MergeTest, MergeMovesTheJobsAndDropsThePrinter) {
    Screen& s = open();
    s.cmdExpandAll_Click();
    s.SetRow(3); // A'1's second condition
    pick(QStringLiteral("B"));
    env.prompts().expect(Answer::Yes);
    // Read before the merge, to prove that the target's own conditions and prices are left as they
    // were.
    const QStringList bRows = rows(QStringLiteral("select * from PrintCost where PrinterName='B' order by pkid"));
    s.cmdMigratePrinter_Click();

    EXPECT_EQ(offered, (QStringList{"Delete This Printer:7", "B:6", "C:6"}));
    EXPECT_EQ(caption, "Merge or Delete - A'1");
    EXPECT_EQ(instruction, "Select the printer to merge with and then click the Submit button.");
    const auto& asked = env.prompts().records().back();
    EXPECT_EQ(asked.text, "Are you sure you want to migrate A'1 into B?");
    EXPECT_EQ(asked.buttons, Buttons::YesNo);
    // B's two jobs plus the four of A'1, including the one stored as a'1, make six. C is
    // untouched.
    EXPECT_EQ(rows(QStringLiteral("select PrinterUsed, count(*) from PrintJobs group by 1 order by 1")),
              (QStringList{"B|6", "C|1"}));
    EXPECT_EQ(rows(QStringLiteral("select * from PrintCost where PrinterName='B' order by pkid")), bRows);
    EXPECT_EQ(rows(QStringLiteral("select count(*) from PrintCost where PrinterName='A''1'")), QStringList{"0"});
    EXPECT_EQ(rows(QStringLiteral("select PrinterName from BPPA order by 1")), (QStringList{"B", "C"}));
    EXPECT_EQ(refreshPrinters(), (QStringList{"OTHER|15", "PRINTSRV|15"}));
    EXPECT_EQ(openPrinters(s), (QStringList{"B", "C"})); // the printers open before stay open
    EXPECT_EQ(lines(s).filter(QStringLiteral("|Yes")), (QStringList{"B|Yes", "C|Yes"}));
    EXPECT_FALSE(Forms::isLoaded<frmAddCheckedGroup>());
    EXPECT_GE(env.clock().pausedSeconds, 1.0);
}

TEST_F(MergeTest, DeleteRemovesThePrinterWithItsJobs) {
    Screen& s = open();
    s.SetRow(1);
    pick(QStringLiteral("Delete This Printer"));
    env.prompts().expect(Answer::Yes);
    s.cmdMigratePrinter_Click();
    EXPECT_EQ(env.prompts().records().back().text, "Are you sure you want to delete A'1?");
    // Merging would have given B six jobs; deleting takes the four jobs away, in either case of
    // the name, and leaves B with its own two.
    EXPECT_EQ(rows(QStringLiteral("select PrinterUsed, count(*) from PrintJobs group by 1 order by 1")),
              (QStringList{"B|2", "C|1"}));
    EXPECT_EQ(rows(QStringLiteral("select distinct PrinterName from PrintCost order by 1")), (QStringList{"B", "C"}));
    EXPECT_EQ(rows(QStringLiteral("select PrinterName from BPPA order by 1")), (QStringList{"B", "C"}));
    EXPECT_EQ(refreshPrinters(), (QStringList{"OTHER|15", "PRINTSRV|15"}));
}

// Three ways out are tried: Exit in the pick list, No to a merge and No to a delete. The snapshot
// is compared after the first and again after the other two.
TEST_F(MergeTest, NoExitOrNoPrinterChangeNothing) {
    Screen& s = open();
    const QStringList before = everything();
    pick(QString());
    s.cmdMigratePrinter_Click();
    EXPECT_EQ(everything(), before);
    pick(QStringLiteral("C"));
    env.prompts().expect(Answer::No);
    s.cmdMigratePrinter_Click();
    pick(QStringLiteral("Delete This Printer"));
    env.prompts().expect(Answer::No);
    s.cmdMigratePrinter_Click();
    EXPECT_EQ(everything(), before);

    main().execute(QStringLiteral("DELETE FROM PrintCost"));
    s.RefreshPrinterGrid(false);
    // The earlier pop-ups filled this list. It is emptied so that it can only stay empty if no
    // pick list is shown for a grid without printers.
    offered.clear();
    s.cmdMigratePrinter_Click();
    EXPECT_TRUE(offered.isEmpty()); // no pop-up
}

TEST_F(MergeTest, ThePickListLeavesOutTheSelectedPrinterInEveryCaseAndBlanks) {
    addCondition(QStringLiteral(" b"), 1);
    addCondition(QStringLiteral("B2"), 1);
    Screen& s = open();
    s.SetRow(3); // "B" (rows: " b", "A'1", "B", ...)
    ASSERT_EQ(s.TextMatrix(3, 1), "B");
    pick(QString());
    s.cmdMigratePrinter_Click();
    // " b" is missing because it equals the selected "B" once blanks and case are ignored. "B2"
    // stays, as the whole name has to match.
    EXPECT_EQ(offered, (QStringList{"Delete This Printer:7", "A'1:6", "B2:6", "C:6"}));
}

TEST_F(MergeTest, AFailingStatementRollsBackIsReportedOnceAndSendsNoRequest) {
    // ABORT undoes only the statement that failed; earlier ones in the same transaction would
    // stand. The unchanged snapshot therefore shows that the screen's work as a whole is rolled
    // back, jobs and conditions included.
    main().execute(QStringLiteral("CREATE TRIGGER no_bppa_delete BEFORE DELETE ON BPPA BEGIN "
                                  "SELECT RAISE(ABORT, 'refused'); END"));
    const QStringList before = everything();
    Screen& s = open();
    for (const char* choice : {"B", "Delete This Printer"}) {
        // Count and log are cleared for each choice, so that the checks for exactly one report
        // apply to the merge and to the delete separately.
        UnhandledErrorCount = 0;
        env.eventLog().entries.clear();
        pick(QString::fromLatin1(choice));
        env.prompts().failOnUnexpected = false; // the error's own report
        env.prompts().expect(Answer::Yes);
        s.cmdMigratePrinter_Click();
        EXPECT_EQ(everything(), before) << choice;
        EXPECT_EQ(UnhandledErrorCount, 1) << choice;
        ASSERT_EQ(errorCodes().size(), 1) << choice;
        EXPECT_TRUE(errorCodes().front().startsWith(QStringLiteral("FPM:11:"))) << choice;
    }
}

TEST_F(MergeTest, MergeRefusesOneNameAndAGoneTarget) {
    const QStringList before = everything();
    // Called without the screen, whose pick list would offer neither of these names. The first
    // differs only in a trailing blank and the second has no conditions, and both are refused
    // before anything is written.
    EXPECT_EQ(MergePrinter(main(), QStringLiteral("A'1"), QStringLiteral("a'1 ")), MergeOutcome::SameName);
    EXPECT_EQ(MergePrinter(main(), QStringLiteral("A'1"), QStringLiteral("Gone")), MergeOutcome::TargetGone);
    EXPECT_EQ(everything(), before);
}

TEST_F(MergeTest, TheJobStatementsUseThePrinterDateIndex) {
    for (const QString& sql : {MergePrinterJobsStatement(), DeletePrinterJobsStatement()}) {
        QStringList plan;
        // The plan is only asked for, so no job is changed by it. The merge takes two names and
        // the delete one, which is why the second value is bound for the UPDATE alone. The
        // description of each step is in the last column. A plan without the index would mean
        // reading every job to find one printer's.
        db::Command q(main(), QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        q.bind(0, QStringLiteral("X"));
        if (sql.startsWith(QStringLiteral("UPDATE")))
            q.bind(1, QStringLiteral("Y"));
        for (db::Recordset rs = q.query(); !rs.eof(); rs.moveNext())
            plan << rs.value(rs.fieldCount() - 1).toString();
        EXPECT_TRUE(plan.join(' ').contains(QStringLiteral("PJ_Printer_Date")))
            << sql.toStdString() << ": " << plan.join(' ').toStdString();
    }
}

// Texts ---------------------------------------------------------------------------------------------------------

// Every language: no caption wider than its control or its column.
TEST_F(PrinterScreenTest, TextsFitInEveryLanguage) {
    addCondition(QStringLiteral("Laser 2"), 1);
    for (const char* language : {"English", "German", "French", "Spanish", "Italian", "Portuguese"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(LoadTranslation(QLatin1String(language)));
        LanguageName = QLatin1String(language);
        TranslationActive = LanguageName != QLatin1String("English");
        // Both modes are measured because the button's caption depends on them: 8 gives the
        // refresh text and 64 the one for adding by hand.
        for (int32_t flags : {8, 64}) {
            RefreshPrintersFlags = flags;
            Screen& s = open();
            const QHeaderView* h = s.MSHFlexGrid1->header();
            // The header style keeps a margin on both sides of the text, so it counts twice
            // towards the room a caption needs.
            const int margin = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
            for (int c = 1; c < PrinterGridModel::ColumnCount; ++c) {
                const QString text = s.AdodcForHierarchy->headerData(c, Qt::Horizontal).toString();
                EXPECT_LE(h->fontMetrics().horizontalAdvance(text) + margin, s.MSHFlexGrid1->columnWidth(c))
                    << c << ": " << text.toStdString();
            }
            for (QAbstractButton* b : s.findChildren<QAbstractButton*>()) {
                // Hidden buttons and those without text, such as picture buttons, have no caption
                // that could be cut off.
                if (b->isVisible() && !b->text().isEmpty()) {
                    EXPECT_GE(b->width(), b->sizeHint().width())
                        << b->objectName().toStdString() << ": " << b->text().toStdString();
                }
            }
            // Proof that the translation was really in use; without it the loop could measure
            // English captions six times over and still pass.
            if (LanguageName == QLatin1String("German")) {
                EXPECT_EQ(s.windowTitle(), QStringLiteral("Druckerverwaltung"));
            }
            Forms::unload(s);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The fixture's own TearDown puts back only the language name, so the loaded texts and the
    // switch are reset here for the tests that follow.
    ASSERT_TRUE(LoadTranslation(QStringLiteral("English")));
    TranslationActive = false;
}

} // namespace
} // namespace tv::printertest
