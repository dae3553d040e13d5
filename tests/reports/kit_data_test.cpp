// The data tree: groups by a streaming control break, exact sums, compact rows, errors naming what is missing.
#include "kit_fixture.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

using KitDataTest = KitTest;

// A moment in September 2004. The fixture also stores it as PTimeStamp, which orders the jobs
// within one printer and user.
QDateTime at(int day, int h, int m) {
    return QDateTime(QDate(2004, 9, day), QTime(h, m));
}

TEST_F(KitDataTest, GroupsFollowTheSortedKeysAndParentsSumTheirChildren) {
    // In the query's order the rows are a1, a2, b1, c1, c2, c3, numbered from 0. The printer and
    // user sort before the time, so a2 at 9:05 comes ahead of b1 at 9:01. The row numbers used
    // further down rest on this order.
    addJobs({
        {"Laser 2", "alice", "a1", 10, 0.25, at(1, 9, 0)},
        {"laser 2", "ALICE", "a2", 5, 0.0825, at(1, 9, 5)}, // same printer and user under NOCASE
        {"Laser 2", "bob", "b1", 3, 0.10, at(1, 9, 1)},
        {"Mono", "Ärger", "c1", 1, 0.02, at(2, 8, 0)},
        {"Mono", "ärger", "c2", 2, 0.02, at(2, 8, 1)}, // non-ASCII letters are not folded
        {"Mono", "ärger", "c3", 4, 0.50, at(2, 8, 2)},
    });
    const auto data = load();
    ASSERT_EQ(data->levelCount(), 2);
    EXPECT_EQ(data->rowCount(), 6u);

    const ReportNode root = data->root();
    // Asserted, since the two child() calls below need both printers to exist.
    ASSERT_EQ(root.childCount(), 2u);
    const ReportNode laser = root.child(0), mono = root.child(1);
    EXPECT_EQ(laser.value(QStringLiteral("PrinterUsed")).text, QStringLiteral("Laser 2")); // the first row's spelling
    ASSERT_EQ(laser.childCount(), 2u);
    EXPECT_EQ(laser.child(0).value(QStringLiteral("PrintUser")).text, QStringLiteral("alice"));
    EXPECT_EQ(laser.child(0).rowCount(), 2u);
    EXPECT_EQ(laser.child(1).value(QStringLiteral("printuser")).text, QStringLiteral("bob")); // names ignore case
    ASSERT_EQ(mono.childCount(), 2u);
    EXPECT_EQ(mono.child(0).rowCount(), 1u);
    EXPECT_EQ(mono.child(1).rowCount(), 2u);

    // Exact money: 10 × 0.25 + 5 × 0.0825 = 2.9125, summed in ten-thousandths.
    EXPECT_EQ(laser.child(0).value(QStringLiteral("UserCost")).number, 29125);
    // The pages of a1 and a2, 10 + 5, added up although the two rows spell the printer and the
    // user differently.
    EXPECT_EQ(laser.child(0).value(QStringLiteral("UserPages")).number, 15);
    // A printer's totals must equal the sum of its users' totals. For Laser 2 that is 15 + 3 = 18
    // pages and 29125 + 3000 = 32125 ten-thousandths.
    for (const ReportNode printer : {laser, mono}) {
        int64_t pages = 0, cost = 0;
        for (uint32_t i = 0; i < printer.childCount(); ++i) {
            pages += printer.child(i).value(QStringLiteral("UserPages")).number;
            cost += printer.child(i).value(QStringLiteral("UserCost")).number;
        }
        EXPECT_EQ(printer.value(QStringLiteral("PrinterPages")).number, pages);
        EXPECT_EQ(printer.value(QStringLiteral("PrinterCost")).number, cost);
        EXPECT_EQ(printer.rowCount(), printer.child(0).rowCount() + printer.child(1).rowCount());
    }
    EXPECT_EQ(mono.value(QStringLiteral("PrinterCost")).number, 20600); // 0.02 + 0.04 + 2.00

    // Rows keep their fields, typed; a row knows its group.
    EXPECT_EQ(data->rowValue(2, QStringLiteral("DocName")).text, QStringLiteral("b1"));
    // The query selects no Cost column. The value is pages times price, 3 × 0.10 = 0.30, held as
    // 3000 ten-thousandths.
    EXPECT_EQ(data->rowValue(2, QStringLiteral("Cost")).number, 3000);
    EXPECT_EQ(data->rowValue(2, QStringLiteral("PDateTimeStamp")).dateTime(), at(1, 9, 1));
    // A row's group is the innermost one, here the user. The printer is reached through parent().
    EXPECT_EQ(data->groupOfRow(2).value(QStringLiteral("PrintUser")).text, QStringLiteral("bob"));
    // Row 5 is c3, whose user group lies under Mono. Comparing indexes shows it is the same node
    // and not just one with equal values.
    EXPECT_EQ(data->groupOfRow(5).parent().index(), mono.index());
}

TEST_F(KitDataTest, RowsKeepOnlyTheirFieldsAndNullsAddNothing) {
    addJobs({{"P", "u", "d", 4, 0.5, at(1, 8, 0)}});
    // A row with no DocName and null pages. Its PTimeStamp lies far beyond 2004, so it sorts after
    // the ordinary job and becomes row 1.
    conn.execute(
        QStringLiteral("Insert into TempCRTable1 (PrinterUsed, PrintUser, PagesPrinted, PTimeStamp, GroupName) "
                       "values ('P', 'u', null, 9999999999, 'G')"));
    ReportDataSpec s = spec();
    // With DocName as the sole row field, PagesPrinted has no slot and rowSlot gives -1. The sums
    // below still total it, so they don't depend on what the rows keep.
    s.rowFields = {QStringLiteral("DocName")};
    const ReportData data = ReportData::fill(conn, query(), s);
    EXPECT_EQ(data.rowSlot(QStringLiteral("DocName")), 0);
    EXPECT_EQ(data.rowSlot(QStringLiteral("PagesPrinted")), -1);
    EXPECT_TRUE(data.rowValue(1, QStringLiteral("DocName")).null);
    const ReportNode user = data.root().child(0).child(0);
    // The row with null pages still counts as a row of the group, though it adds nothing to the
    // sums: 4 pages, and 4 × 0.5 = 2.00 held as 20000.
    EXPECT_EQ(user.rowCount(), 2u);
    EXPECT_EQ(user.value(QStringLiteral("UserPages")).number, 4);
    EXPECT_EQ(user.value(QStringLiteral("UserCost")).number, 20000);
}

TEST_F(KitDataTest, BinaryKeysKeepCaseApart) {
    addJobs({{"P", "ann", "d", 1, 0.1, at(1, 8, 0)}, {"P", "Ann", "d", 1, 0.1, at(1, 8, 1)}});
    ReportDataSpec s = spec();
    // The comparison of keys and the sort of the query have to agree, because a group ends where
    // the key changes from one row to the next. Under a sort that ignores case, ann, Ann, ann
    // could arrive in that order and give three groups instead of two.
    s.columns[1].binary = true;
    const ReportData data =
        ReportData::fill(conn, QStringLiteral("select * from TempCRTable1 order by PrintUser collate binary"), s);
    EXPECT_EQ(data.root().child(0).childCount(), 2u);
}

// The root exists even when the query returns nothing, so callers can ask for its children without
// a check for an empty result.
TEST_F(KitDataTest, AnEmptyResultIsARootWithoutRows) {
    const auto data = load();
    EXPECT_EQ(data->rowCount(), 0u);
    EXPECT_EQ(data->root().childCount(), 0u);
}

TEST_F(KitDataTest, FaultsAreNamed) {
    addJobs({{"P", "u", "d", 1, 0.1, at(1, 8, 0)}});
    // Each case spoils one part of a good specification and gives the error number and the name
    // the message must contain.
    const struct {
        const char* what;
        std::function<void(ReportDataSpec&)> change;
        int32_t number;
        const char* named;
    } cases[] = {
        {"missing query column", [](ReportDataSpec& s) { s.columns[2].from = QStringLiteral("DocTitle"); },
         db::E_NOITEM, "DocTitle"},
        {"key naming no column", [](ReportDataSpec& s) { s.levels[0].keys = {QStringLiteral("Printer")}; },
         db::E_NOITEM, "Printer"},
        {"row field naming no column", [](ReportDataSpec& s) { s.rowFields << QStringLiteral("Colour"); }, db::E_NOITEM,
         "Colour"},
        {"sum of a text",
         [](ReportDataSpec& s) {
             // X is the name of the new total and DocName the column it adds up. The error has to
             // name the column.
             s.levels[0].sums.push_back({QStringLiteral("X"), QStringLiteral("DocName")});
         },
         13, "DocName"},
        {"date that is not one", [](ReportDataSpec& s) { s.columns[3].from = QStringLiteral("DocName"); }, 13,
         "PDateTimeStamp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh specification for each case, so that one case's change does not reach the next.
        ReportDataSpec s = spec();
        c.change(s);
        try {
            ReportData::fill(conn, query(), s);
            // Reached if fill() returns normally, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.number, c.number);
            EXPECT_TRUE(e.description.contains(QLatin1String(c.named))) << e.description.toStdString();
        }
    }
}

TEST_F(KitDataTest, ASumBeyondTheRangeOverflows) {
    // Each value fits a signed 64-bit integer, whose limit is about 9.22 × 10^18, but their sum of
    // 18 × 10^18 does not. The fill must raise an error instead of wrapping round to a wrong
    // total.
    conn.execute(QStringLiteral("Insert into TempCRTable1 (PrinterUsed, PrintUser, PagesPrinted, PTimeStamp) values "
                                "('P', 'u', 9000000000000000000, 1), ('P', 'u', 9000000000000000000, 2)"));
    try {
        ReportData::fill(conn, query(), spec());
        ADD_FAILURE() << "no error";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.number, db::E_OVERFLOW);
    }
}

TEST(KitDateTest, StoredDatesParseToSecondsFromTheZeroDate) {
    // Seconds count from 1899-12-30 00:00:00 and run evenly through zero, so an hour before it is
    // -3600. A date without a time means midnight. A day that does not exist, a T between date and
    // time, and a date with slashes are refused.
    const struct {
        const char* text;
        bool ok;
        int64_t seconds;
    } cases[] = {
        {"1899-12-30 00:00:00", true, 0},
        {"1899-12-30 15:07:09", true, 15 * 3600 + 7 * 60 + 9},
        {"1899-12-29 23:00:00", true, -3600},
        {"1900-01-01 00:00:00", true, 2 * 86400},
        {"2004-09-12 15:07:00", true, 38242LL * 86400 + 15 * 3600 + 7 * 60},
        {"2004-09-12", true, 38242LL * 86400},
        {"2004-02-30 00:00:00", false, 0},
        {"2004-09-12T15:07:00", false, 0},
        {"12/09/2004", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t s = -1;
        EXPECT_EQ(ParseReportDateTime(QByteArrayView(c.text), s), c.ok);
        // For refused texts the test checks the result alone and makes no demand on what is left
        // in s.
        if (c.ok) {
            EXPECT_EQ(s, c.seconds);
            // Builds a date value from the raw seconds and converts it to QDateTime and back,
            // which must give the same number, also for moments before the zero date.
            ReportValue v = ReportValue::nullOf(ReportValueType::DateTime);
            v.null = false;
            v.number = s;
            EXPECT_EQ(ReportValue::ofDateTime(v.dateTime()).number, s);
        }
    }
}

} // namespace
} // namespace tv
