#pragma once
// Rows of a report read from the database as the pages are drawn. One pass over the rows, in ranges of the
// largest table's integer key, puts each row's group, order and key into a table of the connection's temporary
// database, which then numbers them in report order; pages read their rows again by those numbers. Every
// statement that reads the shared database covers one range or one window and is finished at once, so a writer
// with a few seconds' busy timeout is never kept out for long; the temporary tables hold no lock on it at all.
#include "platform/Db.h"
#include "reports/kit/ReportData.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

namespace tv {

// The report's query in parts. The texts are the report's own SQL, never input.
struct ReportStreamQuery {
    QString columns;    // the select list of a row, as the ordered query has it
    QString from;       // its tables and joins, without WHERE
    QString keyTable;   // the largest table, read in ranges of its integer primary key
    QString keyColumn;  // that key in the table
    QString key;        // the same key in from's terms ("t1.UniqueID"): it finds a row again
    QString group;      // the number of a row's deepest group (an integer), whose order is the groups' order
    QStringList order;  // the rows' order within a group; ties are broken by the key
    QStringList totals; // "expression AS name": the columns the sums add, under the names columns gives them
    // The first pass may read through tables of the connection's temporary database that setup makes from small
    // shared tables (an indexed copy instead of an index built again for every range): its FROM is keysFrom
    // (from when empty), with the same names.
    QStringList setup;
    QString keysFrom;
};

// The lowest and highest value of an integer key of a table (names of this program's own), each found by one
// look-up of its index; {0, -1} when the table is empty.
std::pair<int64_t, int64_t> IntegerKeyRange(db::Connection& c, const QString& table, const QString& column);

class SqlReportRows : public ReportRowSource {
public:
    // Reads through the connection, which must stay open while the rows are read (a closed one raises 3704).
    // keyRange is the number of key values one statement of the first pass covers; owner, when given, is kept
    // alive with the rows (the data environment that holds the connection).
    SqlReportRows(db::Connection& connection, ReportStreamQuery query, std::shared_ptr<const void> owner = {},
                  int64_t keyRange = 50000);
    void prepare() override;
    void readTotals(const Each& each) override;
    void readRowsAt(const std::vector<uint32_t>& rows, const Each& each) override;
    void readRows(uint32_t first, uint32_t count, const Each& each) override;

private:
    QString rowsSelect() const;
    db::Connection& c_;
    std::shared_ptr<const void> owner_;
    ReportStreamQuery q_;
    int64_t keyRange_;
};

} // namespace tv
