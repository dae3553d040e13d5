/*
 * Checks how the StartUp row of this machine is loaded into the program's global settings, and how
 * the retrieval flags come from the Services table. Tests fill the globals with marker values,
 * change the tables, load, and compare all settings at once with an expected set, so a setting
 * touched by mistake shows as well. Errors are read from the event log as codes, since a bad value
 * is reported and skipped rather than ending the load.
 */
#include "core/DatabaseTables.h"
#include "core/StartUpSettings.h"
#include "schema_test_env.h"

using namespace tv;
using namespace tv::testenv;

namespace {

// The order of the members is shared by current() and the two constant sets below, which list
// their values by position. A new setting has to be added at the same place in each of them, and
// in setAll and the output operator.
struct Settings {
    bool sync, printerSync;
    int32_t bytesPerPage;
    int16_t bppSwitch, dateType, startDays, endDays;
    bool neverSend;
    int32_t color;
    bool operator==(const Settings&) const = default;
};

Settings current() {
    return {SyncGroupsAtStartUp, PrinterSyncFlag,   DefaultBytesPerPage, BytesPerPageSwitch, DefaultDateType,
            DefaultStartDaysAgo, DefaultEndDaysAgo, NeverSendErrors,     BackgroundColor};
}

void setAll(const Settings& s) {
    SyncGroupsAtStartUp = s.sync;
    PrinterSyncFlag = s.printerSync;
    DefaultBytesPerPage = s.bytesPerPage;
    BytesPerPageSwitch = s.bppSwitch;
    DefaultDateType = s.dateType;
    DefaultStartDaysAgo = s.startDays;
    DefaultEndDaysAgo = s.endDays;
    NeverSendErrors = s.neverSend;
    BackgroundColor = s.color;
}

std::ostream& operator<<(std::ostream& o, const Settings& s) {
    return o << s.sync << ' ' << s.printerSync << ' ' << s.bytesPerPage << ' ' << s.bppSwitch << ' ' << s.dateType
             << ' ' << s.startDays << ' ' << s.endDays << ' ' << s.neverSend << ' ' << s.color;
}

// Values no row holds, so a kept value shows.
const Settings kBefore{true, true, -5, -5, -5, -5, -5, true, -5};
// This is what the unchanged row loads as; the cases below state their expectation as a difference
// from it.
const Settings kDefaultRow{false, false, 65748, 1, 0, 0, 0, false, 12632256};

class StartUpSettingsTest : public SchemaEnv {
protected:
    void SetUp() override {
        // The base class sets the folder and machine name first, because opening the databases and
        // finding this machine's row depend on them.
        SchemaEnv::SetUp();
        openBoth();
        CreateDatabaseTables(*MainConnection, false);
        // The preparation must be free of errors before unexpected boxes are tolerated; otherwise
        // its reports would mix with those of the load.
        ASSERT_TRUE(env.prompts().records().empty());
        env.prompts().failOnUnexpected = false; // error boxes; the reports are read from the log
    }
    // The assignments go into the statement as raw SQL, so text values bring their own quotes. The
    // machine name is written with its quote doubled.
    void updateRow(const QString& assignments) {
        MainConnection->execute(QStringLiteral("update StartUp set ") + assignments +
                                QStringLiteral(" where MName='O''Brien-PC'"));
    }
};

struct RowCase {
    // This also becomes the name of the generated test, so it may hold only letters, digits and
    // underscores and must be unique within the suite.
    const char* what;
    const char* assignments;
    Settings expected;
    const char* error; // the one error code reported, or ""
};

void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.what;
}

// The set is taken by value, so the shared constant stays unchanged. The parameter is a plain
// function pointer, which only a lambda without captures can convert to; the constants used inside
// need no capture.
Settings with(Settings s, void (*f)(Settings&)) {
    f(s);
    return s;
}

class SettingsRow : public StartUpSettingsTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(SettingsRow, Loads) {
    const RowCase c = GetParam();
    // The case of the unchanged row has no assignments, and an update without them would not be
    // valid SQL.
    if (*c.assignments)
        updateRow(QString::fromLatin1(c.assignments));
    setAll(kBefore);

    LoadStartUpSettings();

    EXPECT_EQ(current(), c.expected);
    const QStringList codes = errorCodes();
    if (*c.error)
        EXPECT_EQ(codes, QStringList{QString::fromLatin1(c.error)});
    else
        EXPECT_TRUE(codes.isEmpty()) << codes.join(QLatin1Char('|')).toStdString();
}

// Rounding ties go to even: 65748.5 stays at 65748 and 65749.5 becomes 65750. Values that cannot
// be converted (40000 is above the 16-bit limit of 32767, Null, or a text that is no number) leave
// their own setting at its marker, while the others still load and one code is logged.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsRow,
    ::testing::Values(
        RowCase{"default_row", "", kDefaultRow, ""},
        RowCase{"group_sync_on", "GroupSync='1', PrinterSync='1'",
                with(kDefaultRow, [](Settings& s) { s.sync = s.printerSync = true; }), ""},
        RowCase{"never_send_1", "ErrNev=1", with(kDefaultRow, [](Settings& s) { s.neverSend = true; }), ""},
        RowCase{"never_send_2", "ErrNev=2", with(kDefaultRow, [](Settings& s) { s.neverSend = true; }), ""},
        RowCase{"pure_red", "BKColor='255'", with(kDefaultRow, [](Settings& s) { s.color = 255; }), ""},
        RowCase{"date_defaults", "SDateType=6, SDateNum=7, EDateNum=1",
                with(kDefaultRow, [](Settings& s) { s.dateType = 6, s.startDays = 7, s.endDays = 1; }), ""},
        RowCase{"half_to_even_down", "BPPADefault=65748.5", kDefaultRow, ""},
        RowCase{"half_to_even_up", "BPPADefault=65749.5",
                with(kDefaultRow, [](Settings& s) { s.bytesPerPage = 65750; }), ""},
        RowCase{"overflow_16_bit", "BPPASwitch=40000",
                with(kDefaultRow, [](Settings& s) { s.bppSwitch = kBefore.bppSwitch; }), "PDS:9:N6"},
        RowCase{"null_value", "SDateType=Null", with(kDefaultRow, [](Settings& s) { s.dateType = kBefore.dateType; }),
                "PDS:9:N94"},
        RowCase{"colour_not_a_number", "BKColor='grey'",
                with(kDefaultRow, [](Settings& s) { s.color = kBefore.color; }), "PDS:9:N13"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(StartUpSettingsTest, MissingRowIsReportedOnceAndKeepsEverySetting) {
    MainConnection->execute(QStringLiteral("delete from StartUp"));
    setAll(kBefore);
    LoadStartUpSettings();
    // Without a row there is nothing to convert, so every marker survives and a single report
    // stands for all settings.
    EXPECT_EQ(current(), kBefore);
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("PDS:9:N3021")});
    EXPECT_EQ(RefreshPrintersFlags, 9); // the retrieval flags are still read
}

// A table of an older layout lacks some columns: one report names them all, the columns that are there are read,
// and the settings of the missing ones keep their values.
TEST_F(StartUpSettingsTest, ColumnsMissingFromAnOlderTableAreReportedOnce) {
    // The old layout is made by copying the row with only some columns and giving the copy the
    // original name, so the values in the remaining columns are kept.
    for (const char* sql : {"create table Older as select MName, GroupSync, BPPADefault, BPPASwitch, BKColor from "
                            "StartUp",
                            "drop table StartUp", "alter table Older rename to StartUp"})
        MainConnection->execute(QString::fromLatin1(sql));
    updateRow(QStringLiteral("GroupSync='1', BKColor='255'"));
    setAll(kBefore);
    LoadStartUpSettings();
    // The expectation starts from the markers, not from the default row: settings whose columns
    // are absent must keep what they held, and the four set below come from columns that exist.
    Settings expected = kBefore;
    expected.sync = true;
    expected.bytesPerPage = 65748;
    expected.bppSwitch = 1;
    expected.color = 255;
    EXPECT_EQ(current(), expected);
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("PDS:9:N3265")});
    EXPECT_TRUE(env.eventLog()
                    .texts()
                    .join(QLatin1Char('\n'))
                    .contains(QLatin1String("lacks the columns PrinterSync, StopPending, SDateType, SDateNum, "
                                            "EDateNum, GType, Welcome, GMPopUp, ErrNev.")));
    // The later screens find every column they read, with the value a new row gets; nothing more is reported.
    db::Recordset rs = MainConnection->query(QStringLiteral(
        "Select GType, Welcome, GMPopUp, StopPending, SDateType, ErrNev, GroupSync, BKColor from StartUp"));
    QStringList values;
    for (int i = 0; i < rs.fieldCount(); ++i)
        values << rs.value(i).toString();
    rs.close();
    // The values follow the order of the select. The 0s, the 2 and the first two 1s come from
    // columns the load has added; the last two are the values written above, which must survive.
    EXPECT_EQ(values.join(QLatin1Char('|')).toStdString(), "2|1|1|0|0|0|1|255");
    // A second load finds the table complete, so the log still holds just the first report.
    LoadStartUpSettings();
    EXPECT_EQ(errorCodes(), QStringList{QStringLiteral("PDS:9:N3265")});
}

// ---------------------------------------------------------------------------------------------------------------

struct FlagsCase {
    const char* what;
    QStringList setup; // statements on stat.mdb
    int32_t result;
    // This is compared only in cases without an error; after an error the column may not exist.
    QStringList columnAfter; // RefreshPrinters of every row, in row order
    bool error;
};

void PrintTo(const FlagsCase& c, std::ostream* os) {
    *os << c.what;
}

class RefreshPrinters : public StartUpSettingsTest, public ::testing::WithParamInterface<FlagsCase> {};

TEST_P(RefreshPrinters, FirstRowDecides) {
    const FlagsCase c = GetParam();
    // This server's own row goes first, so that the rows of the case are the only ones and the
    // first insert is the first row.
    StatConnection->execute(QStringLiteral("delete from Services"));
    for (const QString& s : c.setup)
        StatConnection->execute(s);

    EXPECT_EQ(GetRefreshPrinters(), c.result);

    const QStringList codes = errorCodes();
    if (c.error) {
        ASSERT_EQ(codes.size(), 1);
        // Only the place of the error is checked; its number is left open.
        EXPECT_TRUE(codes[0].startsWith(QStringLiteral("PDS:20:"))) << codes[0].toStdString();
    } else {
        EXPECT_TRUE(codes.isEmpty());
        EXPECT_EQ(column(*StatConnection, QStringLiteral("select RefreshPrinters from Services order by rowid")),
                  c.columnAfter);
    }
}

// The placeholder stands without quotes, so the same text takes a number or the SQL keyword Null.
const QString kInsA = QStringLiteral("insert into Services (MName, RefreshPrinters) values ('A', %1)");
const QString kInsB = QStringLiteral("insert into Services (MName, RefreshPrinters) values ('B', %1)");

// An empty table gives 13. A Null in the first row gives 9 and writes 13 to every row, even over
// the 1 of B. A Null in a later row is left alone, and a missing column gives 39 with an error
// report.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshPrinters,
    ::testing::Values(
        FlagsCase{"no_rows", {}, 13, {}, false},
        FlagsCase{"value", {kInsA.arg(37), kInsB.arg(1)}, 37, {"37", "1"}, false},
        FlagsCase{"null_writes_13_everywhere", {kInsA.arg("Null"), kInsB.arg(1)}, 9, {"13", "13"}, false},
        // An index that would hand out the Null row first must not change which row is first.
        FlagsCase{"first_row_by_insertion",
                  {kInsA.arg(5), kInsB.arg("Null"), QStringLiteral("create index RP on Services (RefreshPrinters)")},
                  5,
                  {"5", "<null>"},
                  false},
        FlagsCase{"no_column",
                  {QStringLiteral("drop table Services"), QStringLiteral("create table Services (MName char(100))"),
                   QStringLiteral("insert into Services (MName) values ('A')")},
                  39,
                  {},
                  true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(StartUpSettingsTest, LoadTakesTheRetrievalFlags) {
    StatConnection->execute(QStringLiteral("update Services set RefreshPrinters=37"));
    LoadStartUpSettings();
    EXPECT_EQ(RefreshPrintersFlags, 37);
}

// ---------------------------------------------------------------------------------------------------------------

TEST(StartUpConversions, RoundHalfToEvenAndRange) {
    struct {
        QVariant in;
        // Results and errors share one number: a failed conversion is stored as its negated code,
        // so -6 means error 6. The range is checked after rounding: 32767.5 ties to 32768 and
        // fails, while -32768.5 ties to -32768 and fits.
        int32_t int16OrError; // the 16-bit result, or -(error number)
    } cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {0.49, 0},
        {QStringLiteral(" 12 "), 12},
        {32767.4, 32767},
        {32767.5, -6},
        {-32768.5, -32768},
        {-32769, -6},
        {QStringLiteral("abc"), -13},
        {QStringLiteral(""), -13},
        {QVariant(), -94},
    };
    for (const auto& c : cases) {
        int32_t got;
        try {
            got = ValueToInt16(c.in);
        } catch (const db::Error& e) {
            got = -e.number;
        }
        EXPECT_EQ(got, c.int16OrError) << c.in.toString().toStdString();
    }
    EXPECT_EQ(ValueToInt32(QStringLiteral("12632256")), 12632256);
    EXPECT_THROW(ValueToInt32(2147483647.5), db::Error);
    // Text is accepted as a boolean when it is a number or the word True; other words throw
    // instead of counting as false.
    EXPECT_TRUE(ValueToBoolean(QStringLiteral("1")));
    EXPECT_FALSE(ValueToBoolean(QStringLiteral("0")));
    EXPECT_TRUE(ValueToBoolean(QStringLiteral("True")));
    EXPECT_THROW(ValueToBoolean(QStringLiteral("yes please")), db::Error);
}

} // namespace
