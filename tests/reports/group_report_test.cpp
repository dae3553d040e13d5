// The group reports driven through the engine with the screen's choices: what reaches TempGRTable, what each
// kind's report draws, the titles and the landscape changes, the no-data path and the report's end.
#include "group_report_fixture.h"

#include "core/Translator.h"
#include "reports/engine/EveryoneGroup.h"
#include "reports/screen/ReportRequests.h"

namespace tv::reporttest {
namespace {

const QString kCR(QChar(13));

// The jobs of the printer from the first day's 00:00 to the midnight after the last: the bounds, the printer's
// quote, the users of two groups once per group; a work table's old rows go first.
TEST_F(GroupReportTest, FillTakesThePrintersJobsOfTheRangeOncePerSelectedGroup) {
    smallSite();
    for (const QString& g : {kArt, kSales, kEmpty})
        exec(QStringLiteral("INSERT INTO SelectedGroups VALUES ('%1')").arg(EscapeQuotes(g)));
    exec(QStringLiteral("INSERT INTO TempGRTable (UID) VALUES ('old')"));

    FillTempGRTable(*c, QDateTime(kFrom, QTime(0, 0)), QDateTime(kTo.addDays(1), QTime(0, 0)), kLaser);

    EXPECT_EQ(rows(QStringLiteral("SELECT UID, GroupSelected, PrintUser, PrinterUsed, PricePerPage, OtherInfo FROM "
                                  "TempGRTable ORDER BY GroupSelected, UID")),
              (QStringList{QStringLiteral("A1|<Custom>Art|ann|Laser 'A|0.05|Unknown"),
                           QStringLiteral("A2|<Custom>Art|ann|Laser 'A|0.05|Unknown"),
                           QStringLiteral("B1|<Custom>Art|bob|Laser 'A|0.05|Unknown"),
                           QStringLiteral("B1|<Custom>Art|bob|Laser 'A|0.05|Unknown"),
                           QStringLiteral("B1|<Global>Sales|bob|Laser 'A|0.05|Unknown"),
                           QStringLiteral("B1|<Global>Sales|bob|Laser 'A|0.05|Unknown"),
                           QStringLiteral("C1|<Global>Sales|cy|Laser 'A|0.05|Unknown")}));
    EXPECT_TRUE(errorCodes().isEmpty());
}

// The copy stops at its first failure: the old rows are not replaced by a half-done table.
TEST_F(GroupReportTest, FillStopsAtItsFirstFailure) {
    smallSite();
    exec(QStringLiteral("INSERT INTO SelectedGroups VALUES ('<Custom>Art')"));
    exec(QStringLiteral("INSERT INTO TempGRTable (UID) VALUES ('old')"));
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON TempGRTable BEGIN SELECT RAISE(ABORT, 'refused'); "
                        "END"));
    acceptErrors(1);
    FillTempGRTable(*c, QDateTime(kFrom, QTime(0, 0)), QDateTime(kTo.addDays(1), QTime(0, 0)), kLaser);

    EXPECT_EQ(rows(QStringLiteral("SELECT UID FROM TempGRTable")), QStringList{QStringLiteral("old")});
    ASSERT_EQ(errorCodes().size(), 1);
    EXPECT_TRUE(errorCodes()[0].startsWith(QStringLiteral("FGR:34:"))) << errorCodes()[0].toStdString();
}

// With no kind set only SelectedGroups is refilled: the ticked keys as they are (a closing quote kept),
// "<Special> Everyone" rebuilt from every user who printed, a second's pause, nothing shown. A group whose key
// ends in a quote then finds its jobs.
TEST_F(GroupReportTest, GroupsAreStoredAsTickedAndNoKindShowsNothing) {
    smallSite();
    const QString quoted = QStringLiteral("<Custom>O'Brien'");
    addMember(quoted, QStringLiteral("eve"));
    job(QStringLiteral("E1"), kLaser, QStringLiteral("eve"), QStringLiteral("2024-03-02 08:00:00"), 7);
    exec(QStringLiteral("INSERT INTO SelectedGroups VALUES ('stale')"));
    ReportChoices ch = firstTab(kLaser, {quoted, kArt, EveryoneGroupName}, -1);
    ch.lvGroups[0][1].checked = false;

    const double paused = env.clock().pausedSeconds;
    ASSERT_TRUE(run(ch));
    EXPECT_DOUBLE_EQ(env.clock().pausedSeconds - paused, 1.0);
    EXPECT_EQ(rows(QStringLiteral("SELECT GroupSelected FROM SelectedGroups ORDER BY rowid")),
              (QStringList{quoted, EveryoneGroupName}));
    EXPECT_EQ(rows(QStringLiteral("SELECT UserName FROM Relation WHERE GroupName = '<Special> Everyone' ORDER BY "
                                  "UserName")),
              (QStringList{QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("cy"), QStringLiteral("dee"),
                           QStringLiteral("eve")}));
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(events.isEmpty()) << events.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(env.prompts().records().empty());

    ch.lvGroups[0].pop_back();
    ch.optGroupReportType[2] = true;
    ASSERT_TRUE(run(ch));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(texts(shown[0], QStringLiteral("txtGroupSelected")), QStringList{quoted});
    EXPECT_EQ(texts(shown[0], QStringLiteral("txtTotalPages")), QStringList{QStringLiteral("7")});
}

// A failing insert of one ticked group is reported with "FGR:19" and the next groups are still stored.
TEST_F(GroupReportTest, FailingGroupInsertIsReportedAndTheFillGoesOn) {
    smallSite();
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON SelectedGroups WHEN NEW.GroupSelected = '<Custom>Art' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    acceptErrors(1);
    ASSERT_TRUE(run(firstTab(kLaser, {kArt, kSales, kEmpty}, -1)));
    ASSERT_EQ(errorCodes().size(), 1);
    EXPECT_TRUE(errorCodes()[0].startsWith(QStringLiteral("FGR:19:"))) << errorCodes()[0].toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT GroupSelected FROM SelectedGroups ORDER BY rowid")),
              (QStringList{kSales, kEmpty}));
}

// Full detail: per group its name and "User Name", per user the name and headings, each job once with its pages
// as they are and its cost with two decimals, the user's and the group's totals. bob is in both groups and
// counted in both; his job recorded twice counts once, so Art's total is its users' lines; Empty has no jobs.
TEST_F(GroupReportTest, FullDetailListsEveryJobWithTotals) {
    smallSite();
    ASSERT_TRUE(run(firstTab(kLaser + QStringLiteral("  "), {kArt, kSales, kEmpty}, 0)));
    ASSERT_EQ(shown.size(), 1u);
    const Shown& s = shown[0];
    EXPECT_EQ(s.caption, QStringLiteral("Tallyvane - Report"));
    EXPECT_EQ(s.design.Name, QStringLiteral("drFullReportWithCost"));

    const QString users = QStringLiteral("UserGrouping_Header: %1 | Doc Name | Pages Printed | Cost | Date");
    EXPECT_EQ(transcript(s),
              (QStringList{
                  QStringLiteral("Section1: ") +
                      GroupReportTitle(GroupReportKind::FullDetail, GroupReportRequest(firstTab(kLaser, {}, 0))),
                  QStringLiteral("GroupInfo_Header: <Custom>Art | User Name"),
                  users.arg(QStringLiteral("ann")),
                  QStringLiteral("MainData_Detail: Doc A1 | 12345 | 1,234.50 | ") + shownDate("2024-03-01 00:00:00"),
                  QStringLiteral("MainData_Detail: Doc A2 | 1 | 0.10 | ") + shownDate("2024-03-03 23:59:59"),
                  QStringLiteral("UserGrouping_Footer: 12,346 | 1,234.60 | Totals for  | ann"),
                  users.arg(QStringLiteral("bob")),
                  QStringLiteral("MainData_Detail: Doc B1 | 3 | 0.30 | ") + shownDate("2024-03-02 10:00:00"),
                  QStringLiteral("UserGrouping_Footer: 3 | 0.30 | Totals for  | bob"),
                  QStringLiteral("GroupInfo_Footer: 12,349 | 1,234.90 | Totals for  | <Custom>Art"),
                  QStringLiteral("GroupInfo_Header: <Global>Sales | User Name"),
                  users.arg(QStringLiteral("bob")),
                  QStringLiteral("MainData_Detail: Doc B1 | 3 | 0.30 | ") + shownDate("2024-03-02 10:00:00"),
                  QStringLiteral("UserGrouping_Footer: 3 | 0.30 | Totals for  | bob"),
                  users.arg(QStringLiteral("cy")),
                  QStringLiteral("MainData_Detail: Doc C1 | 5 | 0.50 | ") + shownDate("2024-03-02 11:00:00"),
                  QStringLiteral("UserGrouping_Footer: 5 | 0.50 | Totals for  | cy"),
                  QStringLiteral("GroupInfo_Footer: 8 | 0.80 | Totals for  | <Global>Sales"),
                  QStringLiteral("Section2: Page 1/1"),
              }));
}

// The report's frame: the waiting window moved (full detail only) and the window sized before the modal show,
// the report's connection open while it shows; then the waiting window unloaded, the main window enabled, and
// the release enables it again, closes and releases the data environment and opens a new main connection.
TEST_F(GroupReportTest, ShownReportEndsWithANewMainConnection) {
    smallSite();
    for (int kind = 0; kind < 3; ++kind) {
        events.clear();
        shown.clear();
        const db::Connection* before = MainConnection.get();
        ASSERT_TRUE(run(firstTab(kLaser, {kArt}, kind)));
        ASSERT_EQ(shown.size(), 1u) << kind;
        QStringList expected{QStringLiteral("show"), QStringLiteral("unloadWaiting"), QStringLiteral("enable"),
                             QStringLiteral("enable"), QStringLiteral("OpenDatabase")};
        if (kind == 0)
            expected.prepend(QStringLiteral("moveWaiting"));
        EXPECT_EQ(events, expected) << kind;
        EXPECT_TRUE(shown[0].environmentOpen);
        EXPECT_EQ(shown[0].size, QSize(888, 922)); // 13320 twips wide, 0.9 of 1024 pixels high
        EXPECT_FALSE(ReportDataEnvironment);
        ASSERT_TRUE(MainConnection);
        EXPECT_NE(MainConnection.get(), before);
        EXPECT_TRUE(MainConnection->isOpen());
    }
    EXPECT_TRUE(errorCodes().isEmpty());
}

// Group and user summary: per group its name and headings, one line per member, the group's total.
TEST_F(GroupReportTest, GroupAndUserSummaryHasALinePerMember) {
    smallSite();
    ASSERT_TRUE(run(firstTab(kLaser, {kArt, kSales, kEmpty}, 1)));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].design.Name, QStringLiteral("drGroupsAndUsersWithCost"));
    const QString heading = QStringLiteral("GroupInfo_Grouping_Header: Group Members | Pages Printed | %1 | Cost");
    EXPECT_EQ(
        transcript(shown[0]),
        (QStringList{QStringLiteral("PageHeader: ") + GroupReportTitle(GroupReportKind::GroupAndUserSummary,
                                                                       GroupReportRequest(firstTab(kLaser, {}, 1))),
                     heading.arg(kArt), QStringLiteral("UserGrouping_Header: ann | 12,346 | 1,234.60"),
                     QStringLiteral("UserGrouping_Header: bob | 3 | 0.30"),
                     QStringLiteral("GroupInfo_Footer: 12,349 | Totals for  | <Custom>Art | 1,234.90"),
                     heading.arg(kSales), QStringLiteral("UserGrouping_Header: bob | 3 | 0.30"),
                     QStringLiteral("UserGrouping_Header: cy | 5 | 0.50"),
                     QStringLiteral("GroupInfo_Footer: 8 | Totals for  | <Global>Sales | 0.80"),
                     QStringLiteral("PageFooter: Page 1/1")}));
}

// Group summary: one line per group with jobs.
TEST_F(GroupReportTest, GroupSummaryHasALinePerGroup) {
    smallSite();
    ASSERT_TRUE(run(firstTab(kLaser, {kArt, kSales, kEmpty}, 2)));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].design.Name, QStringLiteral("drGroupSummariesWithCost"));
    EXPECT_EQ(transcript(shown[0]), (QStringList{QStringLiteral("PageHeader: Group Names | Pages Printed | ") +
                                                     GroupReportTitle(GroupReportKind::GroupSummary,
                                                                      GroupReportRequest(firstTab(kLaser, {}, 2))) +
                                                     QStringLiteral(" | Cost"),
                                                 QStringLiteral("GroupInfo_Header: <Custom>Art | 12,349 | 1,234.90"),
                                                 QStringLiteral("GroupInfo_Header: <Global>Sales | 8 | 0.80"),
                                                 QStringLiteral("PageFooter: Page 1/1")}));

    // The report screen's call into the engine runs the same report.
    DefaultReportEngineCalls().groupReport(firstTab(kLaser, {kArt, kSales, kEmpty}, 2));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(transcript(shown[1]), transcript(shown[0]));
}

// Sixty groups fill two pages: the headings stand at the top of each, the page label counts them.
TEST_F(GroupReportTest, GroupSummaryHeadingsOnEveryPage) {
    QStringList groups;
    for (int i = 0; i < 60; ++i) {
        const QString g = QStringLiteral("<Custom>G%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString u = QStringLiteral("u%1").arg(i);
        groups << g;
        addMember(g, u);
        job(QStringLiteral("J%1").arg(i), kLaser, u, QStringLiteral("2024-03-02 10:00:00"), i + 1);
    }
    ASSERT_TRUE(run(firstTab(kLaser, groups, 2)));
    ASSERT_EQ(shown.size(), 1u);
    const Shown& s = shown[0];
    ASSERT_EQ(s.pageCount, 2);
    EXPECT_EQ(texts(s, QStringLiteral("lblPgFooter")),
              (QStringList{QStringLiteral("Page 1/2"), QStringLiteral("Page 2/2")}));
    for (const char* heading : {"lblGroupNames", "lblPgHdrTotalPrints", "lblCost", "lblTitle"})
        EXPECT_EQ(texts(s, QString::fromLatin1(heading)).size(), 2) << heading;
    EXPECT_EQ(texts(s, QStringLiteral("txtGroupSelected")), groups);
    EXPECT_EQ(texts(s, QStringLiteral("txtTotalPages")).last(), QStringLiteral("60"));
}

// Each kind, from the first tab and as a memorized report, in portrait and landscape: its design, its title in
// its label, and landscape changing the full detail alone.
TEST_F(GroupReportTest, DesignTitleAndOrientationByKindAndTab) {
    smallSite();
    const QString dates = QStringLiteral("(") + FormatShortDate(QDate(kFrom)) + QStringLiteral(" - ") +
                          FormatShortDate(QDate(kTo)) + QStringLiteral(")");
    struct Case {
        int kind;
        const char* design;
        const char* section;
        const char* label;
        QString title; // from the first tab
    };
    const Case cases[] = {
        {0, "drFullReportWithCost", "Section1", "Label11",
         QStringLiteral("Full Detail Report of Groups & Users for Printer") + kCR + QStringLiteral(" 'Laser 'A'") +
             kCR + dates},
        {1, "drGroupsAndUsersWithCost", "PageHeader", "lblReportTitle",
         QStringLiteral("Group and User Summary Report") + kCR + dates + kCR + QStringLiteral("'Laser 'A'")},
        {2, "drGroupSummariesWithCost", "PageHeader", "lblTitle",
         QStringLiteral("Group Summary Report 'Laser 'A'") + kCR + dates},
    };
    for (const Case& k : cases) {
        for (const bool memorized : {false, true}) {
            for (const bool landscape : {false, true}) {
                SCOPED_TRACE(testing::Message() << k.design << (memorized ? " memorized" : " first tab")
                                                << (landscape ? " landscape" : " portrait"));
                shown.clear();
                ReportChoices ch = firstTab(kLaser + QStringLiteral(" "), {kArt}, k.kind);
                ch.optLandscape = landscape;
                if (memorized) {
                    // The screen copies the memorized dates into the first tab's pickers and the third tab's.
                    ch.tbsReportTypes = 3;
                    ch.memorizedReportName = QStringLiteral("  Art's month ");
                    ch.dtpStartDate[2] = ch.dtpStartDate[0];
                    ch.dtpEndDate[2] = ch.dtpEndDate[0];
                }
                ASSERT_TRUE(run(ch));
                ASSERT_EQ(shown.size(), 1u);
                const ReportDesign& d = shown[0].design;
                EXPECT_EQ(d.Name, QString::fromLatin1(k.design));
                const QString title = memorized ? QStringLiteral("'Art's month' Report") + kCR + dates + kCR : k.title;
                EXPECT_EQ(d.Sections(QString::fromLatin1(k.section)).Controls(QString::fromLatin1(k.label)).Caption,
                          title);

                const bool turned = landscape && k.kind == 0;
                EXPECT_EQ(d.Orientation, turned ? 2 : 0);
                const ReportDesign plain = GroupReportDesign(GroupReportKind(k.kind));
                for (size_t b = 0; b < d.bands.size(); ++b) {
                    for (size_t i = 0; i < d.bands[b].controls.size(); ++i) {
                        const ReportControl& now = d.bands[b].controls[i];
                        const ReportControl& was = plain.bands[b].controls[i];
                        if (!turned) {
                            EXPECT_EQ(now.Left, was.Left) << now.Name.toStdString();
                            EXPECT_EQ(now.Width, was.Width) << now.Name.toStdString();
                        }
                    }
                }
                if (turned) {
                    auto ctl = [&](const char* band, const char* name) -> const ReportControl& {
                        return d.Sections(QString::fromLatin1(band)).Controls(QString::fromLatin1(name));
                    };
                    EXPECT_EQ(ctl("UserGrouping_Header", "Label8").Left, 9472);
                    EXPECT_EQ(ctl("MainData_Detail", "txtCost").Left, 11200);
                    EXPECT_EQ(ctl("GroupInfo_Footer", "txtTotalCost").Left, 11200);
                    EXPECT_EQ(ctl("UserGrouping_Footer", "Text2").Left, 9472);
                    EXPECT_EQ(ctl("Section2", "lblPgFooter").Left, 2144);
                    EXPECT_EQ(ctl("Section1", "Label11").Width, 12928);
                    EXPECT_EQ(ctl("MainData_Detail", "txtDocName").Width, 7096);
                    EXPECT_EQ(ctl("GroupInfo_Footer", "Line2").Width, 12925);
                    EXPECT_EQ(ctl("MainData_Detail", "txtDocName").Left, 2232); // widened, not moved
                }
            }
        }
    }
}

// A job's date and time, in their longest general forms, fit the full detail's date box unclipped.
TEST_F(GroupReportTest, JobDateFitsItsBox) {
    InstallReportFonts();
    const ReportDesign d = drFullReportWithCost();
    const ReportBand& jobs = d.Sections(QStringLiteral("MainData_Detail"));
    const ReportControl& box = jobs.Controls(QStringLiteral("txtPDateTimeStamp"));
    const QFontMetricsF metrics(ReportQFont(ReportFont{}));
    const ReportValue latest = ReportValue::ofDateTime(QDateTime(QDate(2026, 12, 22), QTime(12, 48, 58)));
    for (const QLocale& locale : {usLocale(), QLocale(QLocale::German, QLocale::Germany), QLocale::c()}) {
        const QString shown = FormatReportValue(latest, QString(), locale);
        EXPECT_LE(metrics.horizontalAdvance(shown), box.Width) << shown.toStdString();
    }
    EXPECT_LT(box.Left + box.Width, jobs.Controls(QStringLiteral("txtDocName")).Left);
}

// Each line of each kind's title, in every language, fits its label in portrait: a line that wraps pushes the
// dates below the label's bottom, where they are cut.
TEST_F(GroupReportTest, TitlesFitTheirLabelInEveryLanguage) {
    InstallReportFonts();
    ReportChoices ch = firstTab(kLaser, {kArt}, 0);
    ch.dtpStartDate[0] = QDateTime(QDate(2026, 12, 28), QTime(0, 0));
    ch.dtpEndDate[0] = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
    for (const char* language : {"English", "German", "French", "Spanish", "Italian", "Portuguese"}) {
        ASSERT_TRUE(LoadTranslation(QLatin1String(language)));
        LanguageName = QLatin1String(language);
        for (GroupReportKind kind :
             {GroupReportKind::FullDetail, GroupReportKind::GroupAndUserSummary, GroupReportKind::GroupSummary}) {
            const ReportDesign d = GroupReportDesign(kind);
            const GroupReportTitleLabel where = TitleLabelOf(kind);
            const ReportControl& label = d.Sections(where.section).Controls(where.control);
            const QFontMetricsF metrics(ReportQFont(label.Font.value_or(d.Font)));
            for (const QString& line : GroupReportTitle(kind, GroupReportRequest(ch)).split(kCR))
                EXPECT_LE(metrics.horizontalAdvance(line), label.Width) << language << ": " << line.toStdString();
        }
    }
    LanguageName = QStringLiteral("English");
    ASSERT_TRUE(LoadTranslation(LanguageName));
}

// No job of the groups on the printer in the range (though on another printer there are): message 238, no
// report, the main window enabled with the focus, the data environment released, a new main connection.
TEST_F(GroupReportTest, NoDataSaysSoForEachKind) {
    smallSite();
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        events.clear();
        QStringList atMessage;
        env.prompts().expect(Answer::Ok, [&](const PromptRecord&) { atMessage = events; });
        const db::Connection* before = MainConnection.get();
        ASSERT_TRUE(run(firstTab(kLaser, {kEmpty}, kind)));

        EXPECT_TRUE(shown.empty());
        const PromptRecord& r = env.prompts().last();
        EXPECT_EQ(r.text, QStringLiteral("There was no data for the given printer(s) on the specified date range for "
                                         "user(s) selected."));
        EXPECT_EQ(r.title, QStringLiteral("Tallyvane"));
        EXPECT_EQ(r.buttons, Buttons::Ok);
        EXPECT_EQ(atMessage, QStringList{QStringLiteral("unloadWaiting")});
        EXPECT_EQ(events, (QStringList{QStringLiteral("unloadWaiting"), QStringLiteral("enable"),
                                       QStringLiteral("focus"), QStringLiteral("OpenDatabase")}));
        EXPECT_FALSE(ReportDataEnvironment);
        EXPECT_NE(MainConnection.get(), before);
        EXPECT_TRUE(MainConnection && MainConnection->isOpen());
    }
    EXPECT_TRUE(errorCodes().isEmpty());
}

// The report's release goes through its steps whatever fails: a connection already closed, or no data
// environment at all, still leaves the main window enabled and a new main connection; nothing is reported.
TEST_F(GroupReportTest, TerminateGoesOnWhenClosingFails) {
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released);
        events.clear();
        ReportDataEnvironment = released ? nullptr : std::make_shared<deSQL>(); // its conSQL was never opened
        const db::Connection* before = MainConnection.get();
        TerminateGroupReport(cx);
        EXPECT_EQ(events, (QStringList{QStringLiteral("enable"), QStringLiteral("OpenDatabase")}));
        EXPECT_FALSE(ReportDataEnvironment);
        EXPECT_NE(MainConnection.get(), before);
        EXPECT_TRUE(MainConnection->isOpen());
    }
    EXPECT_TRUE(env.prompts().records().empty());
    EXPECT_EQ(UnhandledErrorCount, 0);
}

// A fill that fails at its second chunk (the database refused it: busy, full) leaves the first chunk's jobs
// committed. After its error box the work table is emptied, and neither a report of those jobs' totals nor "no
// data" is shown: the run ends with the main window enabled, the data environment released, a new main connection.
TEST_F(GroupReportTest, AFailedFillShowsNeitherPartialTotalsNorNoData) {
    addCondition(kLaser, 1, -9, -9, -9, 0, 0.10);
    addMember(kArt, QStringLiteral("ann"));
    // One more job than the first chunk takes, a second apart; the last one is refused.
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) INSERT INTO "
                        "PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, DocName, PagesPrinted, "
                        "Color, PType, PSource, Res) SELECT 'J' || i, datetime('2024-03-01', '+' || i || ' seconds'), "
                        "'ann', 'Laser ''A', 0, 'Doc', 1, 1, 1, 1, 90000 FROM n")
             .arg(ChunkPacer::kFirstRows + 1));
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TempGRTable WHEN NEW.UID = 'J%1' BEGIN SELECT "
                        "RAISE(ABORT, 'database or disk is full'); END")
             .arg(ChunkPacer::kFirstRows + 1));
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        events.clear();
        env.eventLog().entries.clear();
        env.prompts().clearRecords();
        acceptErrors(1);
        const db::Connection* before = MainConnection.get();
        ASSERT_TRUE(run(firstTab(kLaser, {kArt}, kind)));

        ASSERT_EQ(errorCodes().size(), 1);
        EXPECT_TRUE(errorCodes()[0].startsWith(QStringLiteral("FGR:34:"))) << errorCodes()[0].toStdString();
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(env.prompts().records().size(), 1u); // the error box only
        EXPECT_EQ(count(QStringLiteral("TempGRTable")), 0);
        EXPECT_TRUE(events.contains(QStringLiteral("enable")));
        EXPECT_EQ(events.last(), QStringLiteral("OpenDatabase"));
        EXPECT_FALSE(ReportDataEnvironment);
        EXPECT_NE(MainConnection.get(), before);
        EXPECT_TRUE(MainConnection && MainConnection->isOpen());
    }
}

// A missing work table is reported (not passed over as the custom report does) with the fill's tag, the main
// window enabled; the run ends with neither a report nor "no data", and a new main connection.
TEST_F(GroupReportTest, MissingWorkTableIsReported) {
    smallSite();
    exec(QStringLiteral("DROP TABLE TempGRTable"));
    acceptErrors(1);
    const db::Connection* before = MainConnection.get();
    ASSERT_TRUE(run(firstTab(kLaser, {kArt}, 2)));

    QStringList tags;
    for (const QString& code : errorCodes())
        tags << code.section(QLatin1Char(':'), 0, 1);
    EXPECT_EQ(tags, QStringList{QStringLiteral("FGR:34")});
    EXPECT_TRUE(events.contains(QStringLiteral("enable")));
    EXPECT_TRUE(shown.empty());
    for (const QString& text : env.prompts().messageTexts())
        EXPECT_FALSE(text.startsWith(QStringLiteral("There was no data"))) << text.toStdString();
    EXPECT_NE(MainConnection.get(), before);
}

// The three kinds of the small site run with German loaded.
class GroupReportGermanTest : public GroupReportTest {
protected:
    void runInGerman() {
        smallSite();
        ASSERT_TRUE(LoadTranslation(QStringLiteral("German")));
        LanguageName = QStringLiteral("German");
        for (int kind = 0; kind < 3; ++kind)
            run(firstTab(kLaser, {kArt}, kind));
        LanguageName = QStringLiteral("English");
        ASSERT_EQ(shown.size(), 3u);
    }
    const QString dates = QStringLiteral("(") + FormatShortDate(QDate(kFrom)) + QStringLiteral(" - ") +
                          FormatShortDate(QDate(kTo)) + QStringLiteral(")");
};

// The titles and the headings that only the group reports use.
TEST_F(GroupReportGermanTest, TitlesAndGroupHeadings) {
    runInGerman();
    const Shown &full = shown[0], &members = shown[1], &groups = shown[2];
    EXPECT_EQ(texts(full, QStringLiteral("Label11")),
              QStringList{QStringLiteral("Vollständiger Detailbericht der Gruppen & Benutzer für Drucker") + kCR +
                          QStringLiteral(" 'Laser 'A'") + kCR + dates});
    EXPECT_EQ(texts(full, QStringLiteral("Label4")), QStringList{QStringLiteral("Benutzername")});
    EXPECT_EQ(texts(members, QStringLiteral("lblReportTitle")),
              QStringList{QStringLiteral("Gruppen- und Benutzerübersicht") + kCR + dates + kCR +
                          QStringLiteral("'Laser 'A'")});
    EXPECT_EQ(texts(members, QStringLiteral("Label1")), QStringList{QStringLiteral("Gruppenmitglieder")});
    EXPECT_EQ(texts(groups, QStringLiteral("lblTitle")),
              QStringList{QStringLiteral("Gruppenübersicht 'Laser 'A'") + kCR + dates});
    EXPECT_EQ(texts(groups, QStringLiteral("lblGroupNames")), QStringList{QStringLiteral("Gruppennamen")});
}

// The caption, the column headings, "Totals for " and the page label, whose messages the custom report shares.
TEST_F(GroupReportGermanTest, CaptionHeadingsTotalsAndPageLabel) {
    runInGerman();
    for (const Shown& s : shown) {
        EXPECT_EQ(s.caption, QStringLiteral("Tallyvane - Bericht"));
        EXPECT_EQ(texts(s, QStringLiteral("lblPgFooter")), QStringList{QStringLiteral("Seite 1/1")});
    }
    const Shown &full = shown[0], &members = shown[1], &groups = shown[2];
    EXPECT_EQ(texts(full, QStringLiteral("Label7")).first(), QStringLiteral("Dokumentname"));
    EXPECT_EQ(texts(full, QStringLiteral("Label8")).first(), QStringLiteral("Seiten"));
    EXPECT_EQ(texts(full, QStringLiteral("Label9")).first(), QStringLiteral("Kosten"));
    EXPECT_EQ(texts(full, QStringLiteral("Label10")).first(), QStringLiteral("Datum"));
    EXPECT_EQ(texts(full, QStringLiteral("Label1")).first(), QStringLiteral("Summe für "));
    EXPECT_EQ(texts(full, QStringLiteral("lblGroupTotal")), QStringList{QStringLiteral("Summe für ")});
    EXPECT_EQ(texts(members, QStringLiteral("lblTotUserPrints")), QStringList{QStringLiteral("Seiten")});
    EXPECT_EQ(texts(members, QStringLiteral("Label2")), QStringList{QStringLiteral("Kosten")});
    EXPECT_EQ(texts(members, QStringLiteral("Label4")), QStringList{QStringLiteral("Summe für ")});
    EXPECT_EQ(texts(groups, QStringLiteral("lblPgHdrTotalPrints")), QStringList{QStringLiteral("Seiten")});
    EXPECT_EQ(texts(groups, QStringLiteral("lblCost")), QStringList{QStringLiteral("Kosten")});
}

} // namespace
} // namespace tv::reporttest
