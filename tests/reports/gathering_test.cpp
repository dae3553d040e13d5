// Stage 1 of the multiple-printer report: which jobs reach TempCRTable1, under which groups, and what the stage
// tells the operator on the way.
#include "ReportsFixture.h"
#include "support/JobGenerator.h"

#include "core/Translator.h"

namespace tv::reporttest {
namespace {

// Each test seeds members, jobs or pricing conditions, builds a ReportChoices and passes it to
// gather(), which runs the gathering stage alone. The outcome is then read from three places: the
// returned CustomReportGathering, the work tables, and what the fixture recorded of prompts,
// waiting texts and error codes. Answers to expected prompts and the number of accepted errors
// have to be set before gather() is called. The plan test at the end gathers nothing and asks
// SQLite how it would run the two statements.
const QString kSales = QStringLiteral("<Global>Sales");
const QString kStaff = QStringLiteral("<Custom>Staff");
// The blank after "<Special>" is part of the key, which is compared as a whole string.
const QString kEveryone = QStringLiteral("<Special> Everyone");
const QDate kDay1(2026, 3, 2), kDay2(2026, 3, 3);

class GatheringTest : public ReportsTest {
protected:
    // The run is local, so its gathering is moved out before the run is destroyed; what the stage
    // wrote to the work tables stays in the database for the test to query.
    CustomReportGathering gather(const ReportChoices& ch, int kind = CustomReportView) {
        CustomReportRun run(*c, kind, CustomReportRequest(ch), ui);
        GatherCustomReport(run);
        return std::move(run.gathering);
    }
    // Rows come back as "UID|GroupName|PrinterUsed". Sorting by UniqueID lets the expected lists
    // check the order of the rows as well as their content.
    QStringList gathered() {
        return rows(QStringLiteral("select UID, GroupName, PrinterUsed from TempCRTable1 order by UniqueID"));
    }
};

TEST_F(GatheringTest, RangeIsWholeDaysFromStartToEnd) {
    addMember(kSales, QStringLiteral("ann"));
    // The four jobs share one printer and one member, so only the time decides: one second before
    // the range, its first moment, its last second, and the midnight after it.
    addJob(QStringLiteral("before"), QStringLiteral("P1"), QStringLiteral("ann"),
           QStringLiteral("2026-03-01 23:59:59"));
    addJob(QStringLiteral("first"), QStringLiteral("P1"), QStringLiteral("ann"), QStringLiteral("2026-03-02 00:00:00"));
    addJob(QStringLiteral("last"), QStringLiteral("P1"), QStringLiteral("ann"), QStringLiteral("2026-03-03 23:59:59"));
    addJob(QStringLiteral("after"), QStringLiteral("P1"), QStringLiteral("ann"), QStringLiteral("2026-03-04 00:00:00"));
    const CustomReportGathering g = gather(choices({QStringLiteral("P1")}, {kSales}, kDay1, kDay2));
    EXPECT_EQ(g.range.start, QDateTime(kDay1, QTime(0, 0)));
    // The end is exclusive: it is midnight after the last chosen day, so 2 to 3 March ends at 4
    // March 00:00. A job at 23:59:59 on the 3rd is in, one at that midnight is out.
    EXPECT_EQ(g.range.end, QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    EXPECT_EQ(rows(QStringLiteral("select UID from TempCRTable1 order by UniqueID")),
              (QStringList{QStringLiteral("first"), QStringLiteral("last")}));
}

// The gathered row carries the job, the group it was found through, the defaults of pricing, and the lookup
// texts (Null where a code has no row).
TEST_F(GatheringTest, RowsCarryTheJobTheGroupAndTheLookupTexts) {
    addMember(kSales, QStringLiteral("ann"));
    addJob(QStringLiteral("J1"), QStringLiteral("P1"), QStringLiteral("ann"), QStringLiteral("2026-03-02 15:07:09"), 3,
           2, 9, 4, 90000);
    // Codes 77 and 999 and the Null source have no lookup row. The job must still be gathered with
    // Null texts, where an inner join to the lookup tables would drop it.
    addJob(QStringLiteral("J2"), QStringLiteral("P1"), QStringLiteral("ann"), QStringLiteral("2026-03-02 15:08:00"), 1,
           77, 999, QVariant(), 0);
    gather(choices({QStringLiteral("P1")}, {kSales}, kDay1, kDay1));
    EXPECT_EQ(rows(QStringLiteral("select UID, PDateTimeStamp, PrintUser, PrinterUsed, DocName, PagesPrinted, "
                                  "GroupName, PricePerPage, ATime, OtherInfo, Color, PType, PSource, Res, "
                                  "CDescription, KDescription, SDescription from TempCRTable1 order by UniqueID")),
              (QStringList{
                  QStringLiteral("J1|2026-03-02 15:07:09|ann|P1|Doc J1|3|<Global>Sales|0.05|1899-12-30 00:00:00|"
                                 "Unknown|2|9|4|90000|Color|A4 210 x 297 mm|Manual"),
                  QStringLiteral("J2|2026-03-02 15:08:00|ann|P1|Doc J2|1|<Global>Sales|0.05|1899-12-30 00:00:00|"
                                 "Unknown|77|999|NULL|0|NULL|NULL|NULL"),
              }));
}

// Who is gathered: a user of two ticked groups twice, a quoted printer, a key ending in a quote, the rebuilt
// "<Special> Everyone", and the printers in list order.
TEST_F(GatheringTest, GroupsAndPrintersDecideTheRows) {
    // The key holds a single quote as its last character, which would end an SQL string early if
    // it were pasted into a statement without doubling.
    const QString quoteKey = QStringLiteral("<Custom>Smiths'");
    addMember(kSales, QStringLiteral("ann"));
    addMember(kStaff, QStringLiteral("ann"));
    addMember(quoteKey, QStringLiteral("bob"));
    // This member has to be gone once Everyone is rebuilt; the check after the loop expects just
    // ann, bob and cy. cy is in no group at all, so only Everyone can find job C1.
    addMember(kEveryone, QStringLiteral("stale member"));
    addJob(QStringLiteral("A1"), QStringLiteral("O'Brien's"), QStringLiteral("ann"),
           QStringLiteral("2026-03-02 10:00:00"));
    addJob(QStringLiteral("B1"), QStringLiteral("P1"), QStringLiteral("bob"), QStringLiteral("2026-03-02 10:00:00"));
    addJob(QStringLiteral("C1"), QStringLiteral("P1"), QStringLiteral("cy"), QStringLiteral("2026-03-02 10:00:00"));

    struct Case {
        const char* name;
        QStringList groups;
        QStringList expected;
    } cases[] = {
        {"two groups give two rows",
         {kSales, kStaff},
         {QStringLiteral("A1|<Global>Sales|O'Brien's"), QStringLiteral("A1|<Custom>Staff|O'Brien's")}},
        {"a key ending in a quote", {quoteKey}, {QStringLiteral("B1|<Custom>Smiths'|P1")}},
        {"everyone takes in a user of no group",
         {kEveryone},
         {QStringLiteral("A1|<Special> Everyone|O'Brien's"), QStringLiteral("B1|<Special> Everyone|P1"),
          QStringLiteral("C1|<Special> Everyone|P1")}},
    };
    // The cases share one database and nothing is cleared between them here, so the exact
    // comparisons also prove that each gathering empties TempCRTable1 and SelectedGroups of the
    // previous case's rows.
    for (const auto& k : cases) {
        ReportChoices ch = choices({QStringLiteral("O'Brien's"), QStringLiteral("P1")}, k.groups, kDay1, kDay1);
        // An unticked group is added to every case and must not reach SelectedGroups.
        ch.lvGroups[1].push_back({QString(), QStringLiteral("<Global>Unticked"), false});
        gather(ch);
        EXPECT_EQ(gathered(), k.expected) << k.name;
        EXPECT_EQ(rows(QStringLiteral("select GroupSelected from SelectedGroups")), k.groups) << k.name;
    }
    EXPECT_EQ(rows(QStringLiteral("select UserName from Relation where GroupName='<Special> Everyone' order by 1")),
              (QStringList{QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("cy")}));
    EXPECT_EQ(errorCodes(), QStringList());
}

// The caption is "All Printers" when no listed printer is unticked, which also holds for an empty
// list. Otherwise the ticked names are joined with ", ", and none ticked gives an empty caption.
// Blanks around a name are cut, so " A " counts as "A".
TEST_F(GatheringTest, CaptionAndCheckedPrinters) {
    // Starts from choices without printers and adds each one with its own tick, so a case can mix
    // ticked and unticked entries.
    const auto printers = [](std::initializer_list<std::pair<const char*, bool>> l) {
        ReportChoices ch = choices({}, {kSales}, kDay1, kDay1);
        for (const auto& [name, ticked] : l)
            ch.lvPrinters.push_back(listedPrinter(QString::fromLatin1(name), ticked));
        return ch;
    };
    struct Case {
        const char* name;
        ReportChoices ch;
        QStringList checked;
        QString caption;
    } cases[] = {
        {"empty list", printers({}), {}, QStringLiteral("All Printers")},
        {"all ticked",
         printers({{" A ", true}, {"B", true}}),
         {QStringLiteral("A"), QStringLiteral("B")},
         QStringLiteral("All Printers")},
        {"some ticked",
         printers({{"A", true}, {"B", false}, {"C  ", true}}),
         {QStringLiteral("A"), QStringLiteral("C")},
         QStringLiteral("A, C")},
        {"none ticked", printers({{"A", false}}), {}, QString()},
    };
    for (const auto& k : cases) {
        const CustomReportGathering g = gather(k.ch);
        EXPECT_EQ(g.CheckedPrinters, k.checked) << k.name;
        EXPECT_EQ(g.PrinterCaption, k.caption) << k.name;
        EXPECT_EQ(count(QStringLiteral("TempCRTable1")), 0) << k.name;
    }
}

// The warning is shown for "All" and "Color" only, but the flag is set for every selection; only ticked
// printers count.
TEST_F(GatheringTest, ColourTrackingWarning) {
    addCondition(QStringLiteral("Set Up"), 1, -9, -9, -9, 0, 0.05, 3);
    // The last argument is 0 here and 3 for the other printer; 0 is what counts as tracking not
    // set up. The stored name ends in a blank that the list entry below lacks, and the flag is
    // still expected.
    addCondition(QStringLiteral("Not Set Up "), 1, -9, -9, -9, 0, 0.05, 0);
    const QString text = QStringLiteral(
        "You have selected a report that includes color information.  Some of the printers selected do not have "
        "their color tracking setup on the 'Edit Pricing Conditions' screen.  This report will still be created, "
        "but color information for all printers in this report will not be displayed.  You should set the color "
        "tracking information up at:\r\n\r\n[Management] -> [Printer Management] -> [Edit Printer Conditions] for "
        "each printer you would like to have color tracking enabled.");
    for (bool missing : {false, true}) {
        for (int selection = 0; selection <= 5; ++selection) {
            ReportChoices ch = choices({QStringLiteral("Set Up")}, {kSales}, kDay1, kDay1);
            // The printer without tracking is always in the list but ticked only when missing is
            // true, so the other six runs show that an unticked one is ignored.
            ch.lvPrinters.push_back(listedPrinter(QStringLiteral("Not Set Up"), missing));
            ch.PricingSelection = selection;
            // Selections 0 and 1 show the message. For 2 to 5 the flag is still checked, but no
            // prompt may appear.
            const bool warns = missing && selection <= 1;
            if (warns)
                env.prompts().expect(Answer::Ok);
            env.prompts().clearRecords();
            const CustomReportGathering g = gather(ch);
            EXPECT_EQ(g.ColorTrackingMissing, missing) << selection;
            // An assertion that stops the test, because the checks below read the last record and
            // need one to exist.
            ASSERT_EQ(env.prompts().records().size(), warns ? 1u : 0u) << selection << " " << missing;
            if (warns) {
                const PromptRecord& r = env.prompts().last();
                EXPECT_EQ(r.title, QStringLiteral("Color Tracking Not Enabled"));
                EXPECT_EQ(r.text, text);
                EXPECT_EQ(r.buttons, Buttons::Ok);
                EXPECT_EQ(r.icon, Icon::None);
            }
        }
    }
}

// The texts come from the language file in use.
TEST_F(GatheringTest, TextsInTheLanguageInUse) {
    ASSERT_TRUE(LoadTranslation(QStringLiteral("German")));
    LanguageName = QStringLiteral("German");
    // The final 0 leaves colour tracking off, which brings up the warning whose German text is
    // checked. The only listed printer is ticked, so the caption is the one for all printers.
    addCondition(QStringLiteral("Neu"), 1, -9, -9, -9, 0, 0.05, 0);
    env.prompts().expect(Answer::Ok);
    const CustomReportGathering g = gather(choices({QStringLiteral("Neu")}, {kSales}, kDay1, kDay1));
    // Set back as soon as gather() has produced its texts; the checks below only compare what was
    // already recorded.
    LanguageName = QStringLiteral("English");

    EXPECT_EQ(g.PrinterCaption, QStringLiteral("Alle Drucker"));
    const PromptRecord& r = env.prompts().last();
    EXPECT_EQ(r.title, QStringLiteral("Farberfassung nicht aktiviert"));
    EXPECT_TRUE(r.text.startsWith(QStringLiteral("Sie haben einen Bericht mit Farbinformationen gewählt.")));
    EXPECT_TRUE(r.text.contains(QStringLiteral("ein:\r\n\r\n[Verwaltung] -> [Druckerverwaltung]")));
    EXPECT_EQ(waitingTexts, (QStringList{QStringLiteral("Der Bericht wird erstellt.  Dies kann einen Moment dauern.\r\n"
                                                        "Druckaufträge werden gesammelt..."),
                                         QStringLiteral("Der Bericht wird erstellt.  Dies kann einen Moment dauern.\r\n"
                                                        "Aufträge werden bepreist...")}));
}

// A failing statement for one printer is reported with its tag, the main window is enabled, and the next
// printer is still gathered. The work tables are cleared first; the waits and texts come in order.
TEST_F(GatheringTest, FailureOfOnePrinterLeavesTheNext) {
    addMember(kSales, QStringLiteral("ann"));
    addJob(QStringLiteral("A"), QStringLiteral("Broken"), QStringLiteral("ann"), QStringLiteral("2026-03-02 10:00:00"));
    addJob(QStringLiteral("B"), QStringLiteral("Fine"), QStringLiteral("ann"), QStringLiteral("2026-03-02 10:00:00"));
    // Leftover rows in both work tables: neither may survive the start of the run. The one in
    // TempCRTable1 goes in before the trigger exists.
    exec(QStringLiteral("INSERT INTO TempCRTable2 (GroupName) VALUES ('old')"));
    exec(QStringLiteral("INSERT INTO TempCRTable1 (UID) VALUES ('old')"));
    // The trigger refuses rows of one printer only. ABORT undoes the failing statement and leaves
    // the connection usable, so the insert for "Fine" can follow.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TempCRTable1 WHEN NEW.PrinterUsed='Broken' BEGIN "
                        "SELECT RAISE(ABORT, 'refused'); END"));
    acceptErrors(1);
    // The clock's total keeps growing, so the run's own pauses are taken as a difference.
    const double pausedBefore = env.clock().pausedSeconds;
    gather(choices({QStringLiteral("Broken"), QStringLiteral("Fine")}, {kSales}, kDay1, kDay1));

    EXPECT_EQ(gathered(), QStringList{QStringLiteral("B|<Global>Sales|Fine")});
    EXPECT_EQ(count(QStringLiteral("TempCRTable2")), 0);
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("FGR:22.70:N-2147467259")});
    // Once for the one failure; a run without an error leaves this at 0, as the missing-table test
    // shows.
    EXPECT_EQ(mainEnabled, 1);
    EXPECT_EQ(
        waitingTexts,
        (QStringList{QStringLiteral("Report is being generated.  This may take a moment.\r\nGathering Print Jobs..."),
                     QStringLiteral("Report is being generated.  This may take a moment.\r\nPricing Jobs...")}));
    // The waits add up to 1.11 seconds; the small tolerance covers rounding in the sum of doubles.
    EXPECT_NEAR(env.clock().pausedSeconds - pausedBefore, 1.11, 1e-6);
}

// A missing work table is passed over without a message; the run goes on.
TEST_F(GatheringTest, MissingTableIsPassedOver) {
    addMember(kSales, QStringLiteral("ann"));
    addJob(QStringLiteral("A"), QStringLiteral("P1"), QStringLiteral("ann"), QStringLiteral("2026-03-02 10:00:00"));
    // The table is gone before the run tries to empty it. The job must still reach TempCRTable1,
    // and mainEnabled staying at 0 shows that the error path was not taken.
    exec(QStringLiteral("DROP TABLE TempCRTable2"));
    gather(choices({QStringLiteral("P1")}, {kSales}, kDay1, kDay1));
    EXPECT_EQ(count(QStringLiteral("TempCRTable1")), 1);
    EXPECT_EQ(errorCodes(), QStringList());
    EXPECT_EQ(mainEnabled, 0);
}

// The statement drives from the printer and date index and reaches Relation by its (group, user) index.
TEST_F(GatheringTest, PlanDrivesFromThePrinterDateIndex) {
    // EXPLAIN QUERY PLAN returns the steps without running the statement, so no jobs or parameter
    // values are needed. For nested loops the outer table is listed first, which is why plan[0]
    // must be PrintJobs.
    db::Recordset rs = c->query(QStringLiteral("EXPLAIN QUERY PLAN ") + CustomReportGatheringStatement());
    QStringList plan;
    for (; !rs.eof(); rs.moveNext())
        plan << rs.getText(QStringLiteral("detail"));
    ASSERT_GE(plan.size(), 3);
    EXPECT_TRUE(plan[0].startsWith(QStringLiteral("SEARCH PrintJobs USING INDEX PJ_Printer_Date")))
        << plan[0].toStdString();
    // A covering index answers from the index alone, without reading the table's rows. The next
    // check makes sure that both columns are used for the seek, not just the group.
    EXPECT_TRUE(plan.filter(QStringLiteral("SEARCH Relation USING COVERING INDEX")).size() == 1)
        << plan.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(plan.filter(QStringLiteral("(GroupName=? AND UserName=?)")).size() == 1)
        << plan.join(QLatin1Char('\n')).toStdString();

    // The statement run in chunks finds a job's groups with one seek by user, and its order needs no sorting.
    FillReportMembers(*c);
    plan.clear();
    // Asked only after FillReportMembers, since the plan is expected to name the index
    // tv_report_members_user.
    for (rs = c->query(QStringLiteral("EXPLAIN QUERY PLAN ") + CustomReportChunkStatement()); !rs.eof(); rs.moveNext())
        plan << rs.getText(QStringLiteral("detail"));
    const std::string shown = plan.join(QLatin1Char('\n')).toStdString();
    // Stops the test here if there are fewer than two steps, as plan[0] and plan[1] are read next.
    ASSERT_GE(plan.size(), 2) << shown;
    EXPECT_TRUE(plan[0].startsWith(QStringLiteral("SEARCH PrintJobs USING INDEX PJ_Printer_Date"))) << shown;
    EXPECT_TRUE(plan[1].contains(QStringLiteral("USING INDEX tv_report_members_user (UserName=?)"))) << shown;
    // SQLite reports a temporary B-tree when it has to sort rows itself; none in the plan means
    // the order comes straight from the index.
    EXPECT_TRUE(plan.filter(QStringLiteral("TEMP B-TREE")).isEmpty()) << shown;
}

} // namespace
} // namespace tv::reporttest
