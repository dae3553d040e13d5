// The first-run welcome on the report screen: tab 2 prepared from the database, the main window moved aside and
// the right pop-up shown beside it.
#include "report_screen_fixture.h"

#include "startup/frmPopUpWelcome.h"

#include <QLocale>

using namespace tv;
using namespace tv::screentest;

namespace {

// Adds job rows and locale clean-up to the report screen fixture. The tests fill the database
// first and open the screen afterwards, so that the welcome setup finds the data.
class WelcomeSetupTest : public ReportScreenTest {
protected:
    // The default locale belongs to the whole process, and a failed ASSERT leaves the case loop
    // early, so it is put back here and not at the end of the loop.
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        ReportScreenTest::TearDown();
    }
    // The stamp is bound before the printer, following the order of the placeholders, which is the
    // reverse of the parameters.
    void addJob(const QString& printer, const QString& stamp) {
        exec(QStringLiteral("Insert into PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, PagesPrinted) "
                            "values ('1', ?, 'alice', ?, 1)"),
             {stamp, printer});
    }
};

TEST_F(WelcomeSetupTest, PreparesTabTwoAndShowsThePopUpThatFits) {
    // One state of the database and what the screen must look like after the setup. The
    // expectations are separate fields because they vary independently: a missing Everyone group
    // changes everyoneMarked but not the pop-up.
    struct Case {
        const char* name;
        QStringList printers;
        QStringList groups;
        QStringList jobs; // time stamps, on the first printer (or none)
        bool dropJobs;
        bool dayFirstLocale;
        bool welcome;        // frmPopUpWelcome, else frmPopUpUnWelcome
        bool everyoneMarked; // on tab 2
        bool printersMarked; // every printer, bold
        QString selectAllCaption;
        QDateTime pickers; // invalid: the default range stays
    };
    const QStringList twoPrinters = {QStringLiteral("Front Desk"), QStringLiteral("Plotter")};
    const QStringList groups = {QStringLiteral("<Global>Accounting"), QStringLiteral("<Special> Everyone")};
    const QString selectAll = QStringLiteral("&Select All"), deselectAll = QStringLiteral("De&select All");
    // The welcome needs both jobs and printers. Jobs alone are enough to move the pickers and to
    // turn the button's caption to deselect, as the case without printers shows.
    const Case cases[] = {
        {"no jobs", twoPrinters, groups, {}, false, false, false, true, false, selectAll, {}},
        {"jobs and printers",
         twoPrinters,
         groups,
         {QStringLiteral("2026-03-01 08:00:00"), QStringLiteral("2026-03-10 14:30:00")},
         false,
         false,
         true,
         true,
         true,
         deselectAll,
         QDateTime(QDate(2026, 3, 10), QTime(14, 30))},
        {"jobs but no printers",
         {},
         groups,
         {QStringLiteral("2026-03-10 14:30:00")},
         false,
         false,
         false,
         true,
         false,
         deselectAll,
         QDateTime(QDate(2026, 3, 10), QTime(14, 30))},
        {"no Everyone group",
         twoPrinters,
         {QStringLiteral("<Global>Accounting")},
         {QStringLiteral("2026-03-10 14:30:00")},
         false,
         false,
         true,
         false,
         true,
         deselectAll,
         QDateTime(QDate(2026, 3, 10), QTime(14, 30))},
        {"PrintJobs missing", twoPrinters, groups, {}, true, false, false, true, false, selectAll, {}},
        {"the latest job at 23:59 on 3 April, day first",
         twoPrinters,
         groups,
         {QStringLiteral("2026-04-03 23:59:00"), QStringLiteral("2026-03-04 10:00:00")},
         false,
         true,
         true,
         true,
         true,
         deselectAll,
         QDateTime(QDate(2026, 4, 3), QTime(23, 59))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so what the previous one stored is removed first.
        exec(QStringLiteral("Delete from PrintCost"));
        exec(QStringLiteral("Delete from CustomGroups"));
        exec(QStringLiteral("Delete from GlobalGroups"));
        // A case with dropJobs leaves no table behind, hence "if exists" and the fresh table for
        // the next case.
        exec(QStringLiteral("Drop table if exists PrintJobs"));
        exec(QStringLiteral("Create table PrintJobs (UID text, PDateTimeStamp text, PrintUser text, PrinterUsed "
                            "text, PagesPrinted integer)"));
        for (const QString& p : c.printers)
            addPrinter(p);
        for (const QString& g : c.groups)
            addGroup(g);
        // With no printers, value(0) gives a default string where indexing would run past the end
        // of the list.
        for (const QString& stamp : c.jobs)
            addJob(c.printers.value(0), stamp);
        if (c.dropJobs)
            exec(QStringLiteral("Drop table PrintJobs"));
        // In the day-first case, swapping day and month would turn 2026-04-03 23:59 into 4 March
        // and 2026-03-04 10:00 into 3 April. The latest job would then be 3 April at 10:00, so the
        // expected 23:59 exposes a wrong reading.
        QLocale::setDefault(c.dayFirstLocale ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());

        frmGenerateReports& s = open();
        // The row is looked up by its key, so the test does not depend on how the list orders its
        // groups.
        int everyone = -1;
        for (int r = 0; r < s.GroupItems(1).rowCount(); ++r)
            if (s.GroupItems(1).items().at(r).key == QLatin1String("<Special> Everyone"))
                everyone = r;
        // Ensures that a case expecting the group to be marked does not compare against row -1.
        ASSERT_EQ(everyone >= 0, c.groups.contains(QStringLiteral("<Special> Everyone")));
        // Read before the setup runs, because cases without usable jobs expect these values
        // unchanged.
        const QDateTime defaultStart = s.dtpStartDate[1]->dateTime(), defaultEnd = s.dtpEndDate[1]->dateTime();
        const QDateTime tab1Start = s.dtpStartDate[0]->dateTime();
        s.InitialWelcomeSetup();

        // Exactly one of the two pop-ups may be loaded.
        EXPECT_EQ(Forms::isLoaded<frmPopUpWelcome>(), c.welcome);
        EXPECT_EQ(Forms::isLoaded<frmPopUpUnWelcome>(), !c.welcome);
        QWidget* popUp = c.welcome ? static_cast<QWidget*>(&Forms::get<frmPopUpWelcome>())
                                   : static_cast<QWidget*>(&Forms::get<frmPopUpUnWelcome>());
        EXPECT_TRUE(popUp->isVisible());
        EXPECT_FALSE(popUp->isModal());
        EXPECT_EQ(popUp->pos(), QPoint(twipsToPixels(100), twipsToPixels(1600)));
        EXPECT_EQ(Forms::mainForm()->widget()->pos(), QPoint(twipsToPixels(2800), twipsToPixels(1)));

        EXPECT_EQ(s.SelectedTab(), 2);
        // The tab is selected by the program, so CurrentTab keeps its old value although tab 2
        // shows.
        EXPECT_EQ(s.CurrentTab, 0);
        EXPECT_EQ(checkedRows(s.GroupItems(1)), c.everyoneMarked ? std::vector<int>{everyone} : std::vector<int>{});
        EXPECT_TRUE(checkedRows(s.GroupItems(0)).empty());
        std::vector<int> all;
        for (int r = 0; r < int(c.printers.size()); ++r)
            all.push_back(r);
        EXPECT_EQ(checkedRows(s.PrinterItems()), c.printersMarked ? all : std::vector<int>{});
        EXPECT_EQ(s.cmdSelectAllPrinters->text(), c.selectAllCaption);
        // Both pickers get the latest job's moment, not the span of the jobs: with jobs on 1 and
        // 10 March, start and end are both 10 March 14:30.
        EXPECT_EQ(s.dtpStartDate[1]->dateTime(), c.pickers.isValid() ? c.pickers : defaultStart);
        EXPECT_EQ(s.dtpEndDate[1]->dateTime(), c.pickers.isValid() ? c.pickers : defaultEnd);
        EXPECT_EQ(s.dtpStartDate[0]->dateTime(), tab1Start);
        if (c.pickers.isValid()) {
            // The report covers the whole day of the latest job.
            QDateTime start, end;
            // The end is the following midnight: for the job at 23:59 on 3 April the range runs
            // from 3 April 00:00 to 4 April 00:00.
            s.GetReportDateRange(start, end);
            EXPECT_EQ(start, QDateTime(c.pickers.date(), QTime(0, 0)));
            EXPECT_EQ(end, QDateTime(c.pickers.date().addDays(1), QTime(0, 0)));
        }
        // A missing PrintJobs table must not log an error either.
        EXPECT_TRUE(errorCodes().isEmpty()) << errorCodes().join(QLatin1Char(' ')).toStdString();

        // The main window stays (its unload closes the connection); the screen and the pop-up go.
        Forms::unload<frmPopUpWelcome>();
        Forms::unload<frmPopUpUnWelcome>();
        Forms::unload<frmGenerateReports>();
        // No event loop runs between the cases, so pending deferred deletions are carried out
        // here, before the next case opens the screen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(WelcomeSetupTest, TheReportScreenRegistersTheStartUpsWelcome) {
    addPrinter(QStringLiteral("Front Desk"));
    addJob(QStringLiteral("Front Desk"), QStringLiteral("2026-03-10 14:30:00"));
    open();
    // Checked with ASSERT because the next statement calls the hook.
    ASSERT_TRUE(InitialWelcomeSetupHook);
    InitialWelcomeSetupHook();
    EXPECT_TRUE(Forms::isLoaded<frmPopUpWelcome>());
    // "&Generate Reports" stays available beside the pop-up.
    auto& main = static_cast<frmMainMenu&>(*Forms::mainForm());
    // The window, the menu entry and the toolbar button are checked separately, since an enabled
    // window can still hold disabled entries.
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(main.mnuReports->isEnabled());
    EXPECT_TRUE(main.ToolbarButton(1)->isEnabled());
}

} // namespace
