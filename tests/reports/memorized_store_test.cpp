// The memorized-report store: definitions written and read back, the one transaction of a memorize, and the
// pure rules of the memorize pop-up (name cleaning, day counts, the exit button of version code 5).
#include "report_screen_fixture.h"

#include "core/MemorizedReportStore.h"
#include "core/Schema.h"
#include "core/XPButton.h"
#include "reports/screen/MemorizedReports.h"

namespace tv::screentest {
namespace {

// Shared base for the database tests. Its two helpers read the tables with plain SQL on the
// fixture's main connection, so what a write left behind is checked without going through the
// store's own readers.
class MemorizedStoreTest : public ReportScreenTest {
protected:
    db::Connection& c() { return *MainConnection; }
    // Returns name, type, the two counts and rowid in select order, or an empty list when no row
    // has that name. Callers rely on those positions: mid(1, 3) is the type with both counts, and
    // index 4 is the rowid.
    QVariantList row(const QString& name) {
        db::Command q(c(), QStringLiteral("Select MemorizedReportName, SDateType, SDateNum, EDateNum, rowid from "
                                          "MemorizedReports where MemorizedReportName = ?"));
        q.bind(0, name);
        db::Recordset rs = q.query();
        if (rs.eof())
            return {};
        return {rs.value(0), rs.value(1), rs.value(2), rs.value(3), rs.value(4)};
    }
    // The table name is joined into the SQL text because an identifier cannot be bound as a
    // parameter. Callers must therefore pass a plain or bracketed identifier.
    int rowCount(const QString& table) {
        return int(c().query(QStringLiteral("Select count(*) from ") + table).getInt64(0));
    }
};

// Base for the tab 2 cases: every box is ticked, while pricing, output and orientation keep their
// defaults. The cases below change one part at a time, so a wrong code points to the part that was
// changed.
MemorizeChoices tab2Design() {
    MemorizeChoices m;
    m.tab = 2;
    m.groups2 = {QStringLiteral("<Special> Everyone")};
    m.printers = {QStringLiteral("P1")};
    m.boxes.fill(1);
    return m;
}

TEST_F(MemorizedStoreTest, DefinitionsComeBackAsWritten) {
    struct Case {
        const char* name;
        MemorizeChoices choices;
        std::vector<int> options; // as written
    };
    std::vector<Case> cases;
    // Six cases: the first code is the group report type itself (0 to 2), the second is 59 for
    // portrait or 60 for landscape.
    for (int kind = 0; kind < 3; ++kind)
        for (bool portrait : {true, false}) {
            MemorizeChoices m;
            m.tab = 1;
            m.groups1 = {QStringLiteral("<Custom>A"), QStringLiteral("<Users> O'Brien")};
            m.printerEntries = 1;
            // The apostrophes here and in the group name must come back unchanged, so the values
            // may not break the SQL that stores them.
            m.printer = QStringLiteral("x'");
            m.groupReportType = kind;
            m.portrait1 = portrait;
            cases.push_back({"tab 1", m, {kind, portrait ? 59 : 60}});
        }
    // Box i gives code 3 + i, so eleven ticked boxes give 3 to 13. Then follow pricing 51,
    // portrait 57, output 61 and the closing 99. The order matters, since the vectors are compared
    // element by element.
    cases.push_back({"tab 2 design settings", tab2Design(), {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 51, 57, 61, 99}});
    for (int pricing = 0; pricing < 6; ++pricing) {
        MemorizeChoices m = tab2Design();
        // With the boxes cleared, the list holds only the code under test and the fixed ones;
        // pricing 5, for example, gives 51 + 5 = 56.
        m.boxes.fill(0);
        m.pricing = pricing;
        cases.push_back({"tab 2 pricing, no boxes", m, {51 + pricing, 57, 61, 99}});
    }
    for (int out = 0; out < 3; ++out) {
        MemorizeChoices m = tab2Design();
        m.boxes.fill(0);
        m.genType = out;
        m.portrait2 = false;
        cases.push_back({"tab 2 output, landscape", m, {51, 58, 61 + out, 99}});
    }
    {
        // Nothing selected, a greyed box (no code) and cbTime ticked (its code whatever its enabling).
        MemorizeChoices m = tab2Design();
        m.boxes.fill(0);
        m.boxes[0] = 2;
        m.boxes[10] = 1;
        // An index of -1 means no button is selected and its code is left out, so no 51 to 56 and
        // no 61 to 63 appear. Orientation and 99 are written regardless, and box 10 adds 3 + 10 =
        // 13.
        m.pricing = -1;
        m.genType = -1;
        m.portrait2 = false;
        m.printers = {QStringLiteral("<Users> O'Brien"), QStringLiteral("x'"), QStringLiteral("æºªÆ¬")};
        cases.push_back({"tab 2 none selected", m, {13, 58, 99}});
    }
    {
        MemorizeChoices m;
        m.tab = 1;
        m.groups1 = {QStringLiteral("<Custom>A")};
        m.printerEntries = 1;
        m.printer = QStringLiteral("P");
        // Unlike tab 2, an unselected type here still writes a code: -1 becomes 0, the same as the
        // first choice.
        m.groupReportType = -1;
        m.portrait1 = false;
        cases.push_back({"tab 1 nothing selected", m, {0, 60}});
    }
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const MemorizedReportDefinition d = DefinitionFromChoices(k.choices);
        EXPECT_EQ(d.options, k.options);
        // The counter gives each case a name of its own, so each write is a new report and not an
        // overwrite. The trailing characters put non-ASCII letters into the table name as well.
        const QString name = QStringLiteral("R%1 æºªÆ¬").arg(n++);
        // WriteMemorizedReport returns the failure, if any, so an empty result means success.
        ASSERT_FALSE(WriteMemorizedReport(c(), name, std::nullopt, d, {3, 0, 0}));
        EXPECT_EQ(MemorizedReportStore(c(), name).readDefinition(), d);
    }
    // A name of 45 characters, and the rows of the seeded reports (type and group in one row).
    const QString longName(MemorizedNameMaxLength, QLatin1Char('n'));
    MemorizedReportStore seeded(c(), longName);
    seeded.createTable();
    // The type and the group share one row here, so readDefinition must take both values from it
    // and not expect one value per row.
    seeded.addReportTypeAndGroup(2, QStringLiteral("<Special> Everyone"));
    for (int code : {7, 11, 56, 57, 61, 99})
        seeded.addOption(code);
    seeded.addPrinter(QStringLiteral("O'Brien's"));
    const MemorizedReportDefinition back = seeded.readDefinition();
    EXPECT_EQ(back.reportType, 2);
    EXPECT_EQ(back.groups, QStringList{QStringLiteral("<Special> Everyone")});
    EXPECT_EQ(back.printers, QStringList{QStringLiteral("O'Brien's")});
    EXPECT_EQ(back.options, (std::vector<int>{7, 11, 56, 57, 61, 99}));
}

TEST_F(MemorizedStoreTest, RangesRowsAndOverwrites) {
    const MemorizedReportDefinition d = DefinitionFromChoices(tab2Design());
    // Type 6 writes both counts; type 3 the type only.
    ASSERT_FALSE(WriteMemorizedReport(c(), QStringLiteral("Sales"), std::nullopt, d, {6, 7, 1}));
    EXPECT_EQ(row(QStringLiteral("Sales")).mid(1, 3), (QVariantList{6, 7, 1}));
    ASSERT_FALSE(WriteMemorizedReport(c(), QStringLiteral("Weekly"), std::nullopt, d, {3, 9, 9}));
    // The two nines passed in are not stored; the new row shows 0 for both counts.
    EXPECT_EQ(row(QStringLiteral("Weekly")).mid(1, 3), (QVariantList{3, 0, 0}));

    // "SALES" over "Sales": the stored name and row stay, the table holds the new rows only, the type is new
    // and the counts of type 6 stay under type 2.
    const qint64 rowid = row(QStringLiteral("Sales"))[4].toLongLong();
    // The lookup ignores letter case but returns the spelling in the table, which the write then
    // takes as the report to replace.
    const std::optional<QString> stored = FindMemorizedReportName(c(), QStringLiteral("SALES"));
    ASSERT_EQ(stored, QStringLiteral("Sales"));
    MemorizeChoices one;
    one.tab = 1;
    one.groups1 = {QStringLiteral("<Custom>A")};
    one.printerEntries = 1;
    one.printer = QStringLiteral("P");
    const MemorizedReportDefinition d1 = DefinitionFromChoices(one);
    ASSERT_FALSE(WriteMemorizedReport(c(), QStringLiteral("SALES"), stored, d1, {2, 0, 0}));
    EXPECT_EQ(row(QStringLiteral("Sales")), (QVariantList{QStringLiteral("Sales"), 2, 7, 1, rowid}));
    EXPECT_EQ(MemorizedReportStore(c(), QStringLiteral("Sales")).readDefinition(), d1);
    // One row each for type, group and printer plus two option rows makes five. Rows left from the
    // earlier tab 2 definition would raise the count.
    EXPECT_EQ(rowCount(QStringLiteral("[mmrSales]")), 5);
    EXPECT_EQ(ReadMemorizedReportRows(c()).size(), 2u);

    // No type chosen writes no type.
    ASSERT_FALSE(WriteMemorizedReport(c(), QStringLiteral("Untyped"), std::nullopt, d, {-1, 0, 0}));
    // An invalid QVariant is a null column, which differs from a stored type of 0.
    EXPECT_FALSE(row(QStringLiteral("Untyped"))[1].isValid());

    // Names in the column's order, letter case ignored.
    QStringList names;
    for (const MemorizedReportRow& r : ReadMemorizedReportRows(c()))
        names << r.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Sales"), QStringLiteral("Untyped"), QStringLiteral("Weekly")}));
}

TEST_F(MemorizedStoreTest, AFailedMemorizeLeavesEverythingAsItWas) {
    const MemorizedReportDefinition d = DefinitionFromChoices(tab2Design());
    ASSERT_FALSE(WriteMemorizedReport(c(), QStringLiteral("Kept"), std::nullopt, d, {6, 5, 2}));
    // The trigger is created after "Kept" is stored, since it refuses every update of the table.
    // It lets inserts through, and SQLite's abort undoes only the failing statement, so anything
    // done earlier in a write is undone only if its whole transaction is rolled back.
    exec(QStringLiteral("Create trigger refuse before update on MemorizedReports begin select raise(abort, "
                        "'refused'); end"));
    // A new name: no table, no row.
    const auto failed = WriteMemorizedReport(c(), QStringLiteral("New"), std::nullopt, d, {6, 1, 0});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->tag, QStringLiteral("FGR:12.205"));
    EXPECT_FALSE(MemorizedReportStore(c(), QStringLiteral("New")).tableExists());
    EXPECT_TRUE(row(QStringLiteral("New")).isEmpty());
    // An overwrite: the old rows and range.
    MemorizeChoices one;
    one.tab = 1;
    one.groups1 = {QStringLiteral("<Custom>A")};
    one.printerEntries = 1;
    ASSERT_TRUE(WriteMemorizedReport(c(), QStringLiteral("Kept"), QStringLiteral("Kept"), DefinitionFromChoices(one),
                                     {1, 0, 0}));
    EXPECT_EQ(MemorizedReportStore(c(), QStringLiteral("Kept")).readDefinition(), d);
    EXPECT_EQ(row(QStringLiteral("Kept")).mid(1, 3), (QVariantList{6, 5, 2}));
}

TEST_F(MemorizedStoreTest, ALeftOverTableIsMadeAnew) {
    // This makes a definition table with no row in MemorizedReports, so the write below treats the
    // name as new while its table already exists.
    MemorizedReportStore orphan(c(), QStringLiteral("Orphan"));
    orphan.createTable();
    orphan.addReportType(1);
    orphan.addPrinter(QStringLiteral("Old"));
    orphan.addGroup(QStringLiteral("<Custom>Old"));
    const MemorizedReportDefinition d = DefinitionFromChoices(tab2Design());
    ASSERT_FALSE(WriteMemorizedReport(c(), QStringLiteral("Orphan"), std::nullopt, d, {0, 0, 0}));
    // Equality with the new definition also proves that the old printer and group are gone, not
    // merged with the new ones.
    EXPECT_EQ(orphan.readDefinition(), d);
}

// Only a definition table is ever dropped or emptied: a table of another kind under a report's table name (a
// printer's jobs that the collector stored there) keeps its rows, and memorizing under that name is refused as
// a new report and over a stored one.
TEST_F(MemorizedStoreTest, ATableOfAnotherKindIsNeverDroppedOrEmptied) {
    using Held = MemorizedReportStore::Held;
    // Created in capitals and looked up in lower case below, as "mmrJobs" is looked up through
    // "JOBS": what a name holds must not depend on letter case.
    MemorizedReportStore(c(), QStringLiteral("DEFINITION")).createTable();
    c().execute(schema::PrinterJobTableDDL(QStringLiteral("mmrJobs")));
    c().execute(QStringLiteral("Insert into mmrJobs (UID, PrintUser) values ('1:1', 'ann'), ('2:2', 'bob')"));
    // A view counts as another kind even though it offers a ReportType column.
    c().execute(QStringLiteral("Create view mmrView as select 1 as ReportType"));
    const std::pair<const char*, Held> held[] = {
        {"None", Held::Nothing}, {"definition", Held::Definition}, {"JOBS", Held::Other}, {"View", Held::Other}};
    for (const auto& [name, expected] : held)
        EXPECT_EQ(MemorizedReportStore(c(), QString::fromLatin1(name)).held(), expected) << name;

    MemorizedReportStore jobs(c(), QStringLiteral("Jobs"));
    for (const auto& change : std::initializer_list<std::function<void()>>{
             [&] { jobs.dropTable(); }, [&] { jobs.dropTableIfExists(); }, [&] { jobs.clearRows(); }})
        EXPECT_THROW(change(), db::Error);
    const MemorizedReportDefinition d = DefinitionFromChoices(tab2Design());
    // The second pass claims that "Jobs" is already stored, so the overwrite path must refuse too
    // and not empty the table.
    for (const bool overStored : {false, true}) {
        const std::optional<QString> stored =
            overStored ? std::optional<QString>(QStringLiteral("Jobs")) : std::optional<QString>();
        const auto failed = WriteMemorizedReport(c(), QStringLiteral("Jobs"), stored, d, {6, 1, 0});
        ASSERT_TRUE(failed);
        // The flag tells this refusal apart from other write failures.
        EXPECT_TRUE(failed->otherTable);
    }
    EXPECT_EQ(rowCount(QStringLiteral("mmrJobs")), 2);
    EXPECT_TRUE(row(QStringLiteral("Jobs")).isEmpty());
}

TEST(MemorizedRules, CleanedNames) {
    // A name made only of apostrophes becomes a single underscore; otherwise they are dropped. In
    // "' '" that leaves a blank, which trimming turns into an empty name, so a caller can get an
    // empty result. Brackets, dot, exclamation mark and backquote are each replaced by a letter or
    // sign of their own.
    const std::pair<const char*, const char*> cleaned[] = {{"'", "_"},     {"'''", "_"},     {"a'b", "ab"},
                                                           {"'ab'", "ab"}, {"' '", ""},      {"a[b]", "aÆb¬"},
                                                           {"a.b", "aºb"}, {"a!`b", "aæªb"}, {"  Weekly  ", "Weekly"}};
    for (const auto& [in, out] : cleaned)
        EXPECT_EQ(CleanMemorizedName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// The fractions come as left, right, top, bottom. Left and top shift the origin, while right and
// bottom scale the width and height directly, so the corner stays put only when each pair adds up
// to 1.
TEST(MemorizedRules, TheXPExitButtonKeepsItsLowerRightCorner) {
    const QRect box(4880, 4620, 400, 375);
    EXPECT_EQ(XPButtonBox(box, 0, 1, 0, 1), box);
    const QRect xp = XPButtonBox(box, 0.19, 0.81, 0.07, 0.93);
    // 400 x 0.19 = 76, 400 x 0.81 = 324; 375 x 0.07 = 26.25 -> 26, 375 x 0.93 = 348.75 -> 349.
    EXPECT_EQ(xp, QRect(4956, 4646, 324, 349));
    // A half goes to the even neighbour: 50 x 0.25 = 12.5 -> 12, 50 x 0.75 = 37.5 -> 38.
    EXPECT_EQ(XPButtonBox(QRect(0, 0, 50, 50), 0.25, 0.75, 0.25, 0.75), QRect(12, 12, 38, 38));
}

} // namespace
} // namespace tv::screentest
