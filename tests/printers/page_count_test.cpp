// Bytes per page: the page-count screen offscreen (switch, presets, the grid's typing and commit, set-all,
// closing), and the reader and estimate the job collector uses.
#include "PrintersFixture.h"

#include "printers/PageCounts.h"
#include "printers/screen/BytesPerPageModel.h"
#include "printers/screen/frmPageCountManagement.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

namespace tv::printertest {
namespace {

// Runs the bytes-per-page screen and checks the StartUp and BPPA tables, the globals
// DefaultBytesPerPage and BytesPerPageSwitch, and the prompts against each other. Opening the
// screen takes its state from the globals and writes a matching preset back to StartUp. A cell
// commit or set-all works on BPPA and sets ChangesMade, which makes closing show the restart
// message. An expected prompt is queued with expect() before the action that raises it, and posted
// commits or messages need processEvents() before they can be checked. The last test calls the
// lookup and the page estimate directly, without the screen.
const QString kRestart = QStringLiteral("Any Changes made to the Win9x Approximations screen will require the service "
                                        "to be restarted for the changes to go into effect.");

class PageCountTest : public PrintersTest {
protected:
    // The default of 1 in the row differs from the global 65748, so a test can tell whether
    // opening the screen wrote the row. The globals outlive a test and are therefore set again for
    // each one.
    void SetUp() override {
        PrintersTest::SetUp();
        main().execute(QStringLiteral("Delete from StartUp"));
        main().execute(
            QStringLiteral("Insert into StartUp (MName, BPPADefault, BPPASwitch) values ('PRINTSRV', 1, 1)"));
        DefaultBytesPerPage = 65748;
        BytesPerPageSwitch = 1;
    }
    // Clearing ChangesMade first keeps the unload from raising a restart message that has no
    // answer queued. The isLoaded check keeps get() from opening the screen just to close it.
    void TearDown() override {
        if (Forms::isLoaded<frmPageCountManagement>()) {
            Forms::get<frmPageCountManagement>().ChangesMade = false;
            Forms::unload<frmPageCountManagement>();
        }
        PrintersTest::TearDown();
    }
    void addBppa(const QString& printer, int64_t perPage) {
        db::Command c(main(), QStringLiteral("Insert into BPPA (PrinterName, BytesPerPage) values (?, ?)"));
        c.bind(0, printer).bind(1, perPage);
        c.execute();
    }
    QString startUp() {
        return rows(QStringLiteral("select BPPADefault, BPPASwitch from StartUp")).join(QLatin1Char(','));
    }
    QStringList bppa() {
        return rows(QStringLiteral("select PrinterName, BytesPerPage from BPPA order by PrinterName"));
    }
    // Opens the screen if it is not loaded. After close() the old reference must not be used;
    // fetch a new one.
    frmPageCountManagement& screen() { return Forms::get<frmPageCountManagement>(); }
    void close() { Forms::unload<frmPageCountManagement>(); }
};

// The global 65748 matches Option2 and replaces the 1 in StartUp. Writes made while opening do not
// count as changes: ChangesMade stays false, so closing shows no message.
TEST_F(PageCountTest, OpeningSelectsTheStoredPresetAndSwitchAndWritesThemBack) {
    frmPageCountManagement& s = screen();
    EXPECT_TRUE(s.Option2->isChecked());
    EXPECT_TRUE(s.optOn->isChecked());
    EXPECT_EQ(startUp(), QStringLiteral("65748|1"));
    EXPECT_FALSE(s.FormLoading);
    EXPECT_FALSE(s.ChangesMade);
    EXPECT_FALSE(s.DGPrintCost->isHidden());
    close();
    EXPECT_EQ(env.prompts().records().size(), 0u);
}

TEST_F(PageCountTest, ADefaultOfNoPresetSelectsNoneAndWritesNothing) {
    DefaultBytesPerPage = 70000;
    frmPageCountManagement& s = screen();
    for (QRadioButton* o : {s.Option1, s.Option2, s.Option3, s.Option4})
        EXPECT_FALSE(o->isChecked());
    // Still the row from SetUp: with no matching preset, 70000 does not reach StartUp.
    EXPECT_EQ(startUp(), QStringLiteral("1|1"));
    // A preset alone: the row, then the copy; no message.
    s.Option4->click();
    EXPECT_EQ(startUp(), QStringLiteral("754489|1"));
    EXPECT_EQ(DefaultBytesPerPage, 754489);
    close();
    EXPECT_EQ(env.prompts().records().size(), 0u);
}

TEST_F(PageCountTest, TheSwitchHidesTheApproximationsAndSetsChangesMade) {
    BytesPerPageSwitch = 0;
    // 7 is neither on nor off, so the 0 read afterwards must have been written by opening the
    // screen.
    main().execute(QStringLiteral("Update StartUp set BPPASwitch = 7"));
    frmPageCountManagement& s = screen();
    EXPECT_TRUE(s.optOff->isChecked());
    EXPECT_EQ(startUp(), QStringLiteral("65748|0"));
    // isHidden() reports the widget's own hidden flag; isVisible() would be false here anyway,
    // because the screen is not shown in this test.
    for (QWidget* w : std::initializer_list<QWidget*>{s.fraDefaultApproximations, s.DGPrintCost,
                                                      s.lblDefaultApproximations, s.cmdDefaultAll})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_FALSE(s.ChangesMade);
    close();
    EXPECT_EQ(env.prompts().records().size(), 0u);

    frmPageCountManagement& again = screen();
    again.optOn->click();
    EXPECT_EQ(startUp(), QStringLiteral("65748|1"));
    EXPECT_EQ(BytesPerPageSwitch, 1);
    EXPECT_FALSE(again.DGPrintCost->isHidden());
    // The switch ends where it stood on opening, yet the restart message comes: a click sets
    // ChangesMade, and returning to the starting state does not clear it.
    again.optOff->click();
    EXPECT_EQ(startUp(), QStringLiteral("65748|0"));
    env.prompts().expect(Answer::Ok);
    close();
    EXPECT_EQ(env.prompts().last().text, kRestart);
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Win9x Changes Updated on TV service restart"));
    EXPECT_EQ(env.prompts().last().icon, Icon::None);
}

TEST_F(PageCountTest, TypedTextIsCorrectedAsItChanges) {
    const struct {
        // The sign goes and the cap applies to what is left, so -150000000 becomes 100000000. A
        // lone minus stays, which lets typing go on, and 2.5 is not rounded until it is written.
        const char *typed, *shown;
    } cases[] = {{"-5", "5"},
                 {"150000000", "100000000"},
                 {"-150000000", "100000000"},
                 {"abc", "abc"},
                 {"-", "-"},
                 {"100000000", "100000000"},
                 {"0", "0"},
                 {"2.5", "2.5"}};
    for (const auto& c : cases)
        EXPECT_EQ(CorrectedBytesPerPageText(QString::fromLatin1(c.typed)), QString::fromLatin1(c.shown)) << c.typed;
}

const QString kRefused = QStringLiteral("The bytes per page must be a number from 0 to 100000000.  The printer %1 "
                                        "keeps the value it had.");

// Leaving a cell: a figure in range is written as a whole number; text that is not a number, or a figure out of
// range, is refused with a word, and the row keeps its stored value, which the cell shows again.
TEST_F(PageCountTest, LeavingACellWritesAFigureInRangeAndRefusesTheRest) {
    addBppa(QStringLiteral("Laser"), 4096);
    frmPageCountManagement& s = screen();
    QAbstractItemModelTester tester(s.adodc_PrintCost, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(s.adodc_PrintCost->rowCount(), 1);
    EXPECT_FALSE(s.adodc_PrintCost->flags(s.adodc_PrintCost->index(0, BytesPerPageModel::ColPrinterName)) &
                 Qt::ItemIsEditable);
    EXPECT_TRUE(s.DGPrintCost->isColumnHidden(BytesPerPageModel::ColRowId));
    const struct {
        const char* text;
        // The rows build on each other: the refused texts expect 4 because the 3.5 before them was
        // stored as 4.
        const char* stored;
        bool refused;
    } cases[] = {{"0", "0", false},    {"100000000", "100000000", false},
                 {"2.5", "2", false},  {"3.5", "4", false},
                 {"-1", "4", true},    {"100000001", "4", true},
                 {"abc", "4", true},   {"", "4", true},
                 {"12abc", "4", true}, {"3.5", "4", false}};
    for (const auto& c : cases) {
        s.ChangesMade = false;
        env.prompts().clearRecords();
        if (c.refused)
            env.prompts().expect(Answer::Ok);
        // Called directly, the commit skips the correction made while typing, so -1 and 100000001
        // reach the range check and are refused; typed in the cell they would become 1 and
        // 100000000.
        s.DGPrintCost_Commit(0, QString::fromLatin1(c.text));
        QApplication::processEvents(); // the refusal is said once the grid has closed the cell
        EXPECT_EQ(bppa(), QStringList{QStringLiteral("Laser|") + QString::fromLatin1(c.stored)}) << c.text;
        EXPECT_EQ(s.adodc_PrintCost->index(0, 1).data().toString(), QString::fromLatin1(c.stored)) << c.text;
        EXPECT_TRUE(s.ChangesMade);
        ASSERT_EQ(env.prompts().records().size(), c.refused ? 1u : 0u) << c.text;
        if (c.refused) {
            EXPECT_EQ(env.prompts().last().text, kRefused.arg(QStringLiteral("Laser"))) << c.text;
            EXPECT_EQ(env.prompts().last().icon, Icon::None);
        }
    }

    // Through the grid's own editor: typing is corrected in the cell, the commit writes; text that is not a number
    // is refused and the cell shows the stored figure again.
    s.show();
    const QModelIndex cell = s.adodc_PrintCost->index(0, BytesPerPageModel::ColBytesPerPage);
    s.DGPrintCost->setCurrentIndex(cell);
    s.DGPrintCost->edit(cell);
    auto* editor = s.DGPrintCost->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("-7"));
    EXPECT_EQ(editor->text(), QStringLiteral("7"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the delegate commits on a queued call
    EXPECT_EQ(bppa(), QStringList{QStringLiteral("Laser|7")});
    // Without this, findChild below could return the closed editor, which is still waiting to be
    // deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed editor goes
    // Differs from the stored 7, so the checks below show that a refused commit keeps the old
    // figure instead of taking the default.
    DefaultBytesPerPage = 222447;
    s.DGPrintCost->edit(cell);
    editor = s.DGPrintCost->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("many"));
    EXPECT_EQ(editor->text(), QStringLiteral("many"));
    env.prompts().clearRecords();
    env.prompts().expect(Answer::Ok);
    QTest::keyClick(editor, Qt::Key_Return);
    // The commit runs on a queued call and the refusal follows once the cell is closed, so two
    // rounds of events are given.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(bppa(), QStringList{QStringLiteral("Laser|7")});
    EXPECT_EQ(s.adodc_PrintCost->index(0, 1).data().toString(), QStringLiteral("7"));
    EXPECT_EQ(s.DGPrintCost->indexWidget(cell), nullptr); // the cell is closed, showing the figure
    EXPECT_EQ(env.prompts().last().text, kRefused.arg(QStringLiteral("Laser")));
    env.prompts().expect(Answer::Ok);
    close();
}

// The screen closed while a cell's editor still holds text: the row is written with that text, corrected as it is
// when typed, and text that is not a number becomes the default for new printers. Then the restart message.
TEST_F(PageCountTest, ARowWrittenWhileItsEditorHoldsTextTakesTheCorrectionsOrTheDefault) {
    // The same texts fare differently from a commit in the open screen: abc is not refused but
    // stored as the default 222447, and -5 is stored as 5.
    const struct {
        const char* text;
        const char* stored;
    } cases[] = {{"abc", "222447"},
                 {"", "222447"},
                 {"5000", "5000"},
                 {"-5", "5"},
                 {"2.5", "2"},
                 {"150000000", "100000000"},
                 {"-150000000", "100000000"}};
    for (const auto& c : cases) {
        main().execute(QStringLiteral("Delete from BPPA"));
        addBppa(QStringLiteral("Alpha"), 1000);
        // Laser is the second row. Alpha must keep its 1000, which shows that only the row being
        // edited is written.
        addBppa(QStringLiteral("Laser"), 4096);
        DefaultBytesPerPage = 222447;
        frmPageCountManagement& s = screen();
        s.show();
        const QModelIndex cell = s.adodc_PrintCost->index(1, BytesPerPageModel::ColBytesPerPage);
        s.DGPrintCost->setCurrentIndex(cell);
        s.DGPrintCost->edit(cell);
        auto* editor = s.DGPrintCost->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr) << c.text;
        editor->setText(QString::fromLatin1(c.text)); // as it stands in the cell, not typed
        env.prompts().clearRecords();
        env.prompts().expect(Answer::Ok);
        close();
        QApplication::processEvents();
        EXPECT_EQ(bppa(),
                  (QStringList{QStringLiteral("Alpha|1000"), QStringLiteral("Laser|") + QString::fromLatin1(c.stored)}))
            << c.text;
        // One prompt only, the restart message: closing does not also refuse the text.
        ASSERT_EQ(env.prompts().records().size(), 1u) << c.text;
        EXPECT_EQ(env.prompts().last().text, kRestart) << c.text;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // An editor that still holds the stored figure writes nothing and wants no restart.
    frmPageCountManagement& s = screen();
    s.show();
    const QModelIndex cell = s.adodc_PrintCost->index(0, BytesPerPageModel::ColBytesPerPage);
    s.DGPrintCost->setCurrentIndex(cell);
    s.DGPrintCost->edit(cell);
    env.prompts().clearRecords();
    close();
    QApplication::processEvents();
    EXPECT_EQ(bppa().first(), QStringLiteral("Alpha|1000"));
    EXPECT_EQ(env.prompts().records().size(), 0u);
}

TEST_F(PageCountTest, ARowGoneMeanwhileIsSaidAndReread) {
    addBppa(QStringLiteral("Laser"), 4096);
    addBppa(QStringLiteral("Mono"), 4096);
    frmPageCountManagement& s = screen();
    // Removes the row behind the open grid, whose model still lists Laser as row 0. The commit
    // must neither insert it again nor write 5000 to Mono, and the grid drops the row once events
    // have run.
    main().execute(QStringLiteral("Delete from BPPA where PrinterName = 'Laser'"));
    env.prompts().expect(Answer::Ok);
    s.DGPrintCost_Commit(0, QStringLiteral("5000"));
    EXPECT_EQ(bppa(), QStringList{QStringLiteral("Mono|4096")});
    QApplication::processEvents();
    EXPECT_EQ(s.adodc_PrintCost->rowCount(), 1);
    env.prompts().expect(Answer::Ok); // the restart message on closing
    close();
}

TEST_F(PageCountTest, SetAllWritesTheDefaultToEveryRow) {
    for (const char* p : {"A", "B", "C"})
        addBppa(QString::fromLatin1(p), 1000);
    DefaultBytesPerPage = 222447;
    frmPageCountManagement& s = screen();
    s.cmdDefaultAll->click();
    EXPECT_EQ(bppa(),
              QStringList({QStringLiteral("A|222447"), QStringLiteral("B|222447"), QStringLiteral("C|222447")}));
    EXPECT_EQ(s.adodc_PrintCost->index(2, 1).data().toString(), QStringLiteral("222447"));
    env.prompts().expect(Answer::Ok);
    close();
    EXPECT_EQ(env.prompts().last().text, kRestart);
}

TEST_F(PageCountTest, SetAllOnAnEmptyTableStillWantsTheRestart) {
    frmPageCountManagement& s = screen();
    // The click alone is enough to set ChangesMade; no row needs to be written.
    s.cmdDefaultAll->click();
    EXPECT_TRUE(bppa().isEmpty());
    env.prompts().expect(Answer::Ok);
    close();
    EXPECT_EQ(env.prompts().last().text, kRestart);
}

TEST_F(PageCountTest, TheReaderAndTheEstimate) {
    addBppa(QStringLiteral(" Laser "), 4096);
    // Case and outer spaces do not matter, so laser finds the row stored with a space on each
    // side.
    EXPECT_EQ(BytesPerPageOf(main(), QStringLiteral("laser")), std::optional<int64_t>(4096));
    EXPECT_EQ(BytesPerPageOf(main(), QStringLiteral("Other")), std::nullopt);
    // A page count above 0 is kept, as with 3. Otherwise the size is divided by the bytes per
    // page: 10000 / 4096 is 2.44 and gives 2, while 1000 / 4096 is below one page and is raised to
    // 1. With the switch off, no figure, or a figure of 0, the result is 1, so nothing is divided
    // by zero.
    const struct {
        int64_t pages;
        double size;
        std::optional<double> perPage;
        bool on;
        int64_t want;
    } cases[] = {
        {0, 10000, 4096, true, 2},         {0, 1000, 4096, true, 1},    {0, 10000, 4096, false, 1},
        {0, 10000, std::nullopt, true, 1}, {0, 10000, 0, true, 1},      {3, 10000, 4096, true, 3},
        {0, 8192.5, 4096, true, 2},        {0, 12288, 4096.5, true, 3}, // 4096.5 rounds to 4096 (half to even)
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApproximatePages(c.pages, c.size, c.perPage, c.on), c.want) << c.pages << " " << c.size;
}

} // namespace
} // namespace tv::printertest
