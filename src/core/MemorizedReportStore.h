#pragma once
// The memorized reports: one row of MemorizedReports per report (its name and its range relative to the run
// day) and one definition table per report, "mmr" followed by the report's name. The definition table is a bag
// of single values: each row carries a report type, a printer, a group key or an option code, and the other
// columns stay Null (the seeded reports put the type and their group in one row). Every value reaches the
// database as a bound parameter; the table's name only as a quoted identifier.
#include "platform/Db.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace tv {

// A report's definition as written (type, groups, printers, options in this order) and as read back.
struct MemorizedReportDefinition {
    int reportType = 0; // 1 single-printer, 2 multiple-printer; 0 when the table holds no type row
    QStringList groups;
    QStringList printers;
    std::vector<int> options;
    bool operator==(const MemorizedReportDefinition&) const = default;
};

// A range relative to the run day: type 0 to 6; the day counts are used by type 6.
struct MemorizedReportRange {
    int type = 0;
    int startDaysAgo = 0;
    int endDaysAgo = 0;
    bool operator==(const MemorizedReportRange&) const = default;
};

// A row of MemorizedReports as stored: the range columns as read (Null stays an invalid QVariant).
struct MemorizedReportRow {
    QString name;
    QVariant dateType, startDaysAgo, endDaysAgo;
};

class MemorizedReportStore {
public:
    // The name must not hold "]" (refused with an SQL error when used).
    MemorizedReportStore(db::Connection& c, const QString& reportName);

    // "[mmr<name>]"
    QString tableName() const;
    bool tableExists() const;
    // What the main database holds under the table's name: nothing, a report's definition table (the four
    // columns of one), or a table of another kind (a collected printer's jobs, say) that the store never
    // changes.
    enum class Held { Nothing, Definition, Other };
    Held held() const;

    // Each throws db::Error on failure. Dropping or emptying refuses a table that is not a definition table.
    void createTable();
    void dropTable();
    void dropTableIfExists();
    void clearRows();
    void addReportType(int type);
    void addReportTypeAndGroup(int type, const QString& groupKey);
    void addGroup(const QString& groupKey);
    void addPrinter(const QString& printerName);
    void addOption(int code);
    // The rows of a definition in its order: type, groups, printers, options.
    void writeDefinition(const MemorizedReportDefinition& d);
    // Each value read on its own, in the order the rows were written: the type of the first row that carries
    // one above 0, the printers and groups that are not empty, the options above -1. Throws db::Error
    // (E_NOTABLE) when the table is missing.
    MemorizedReportDefinition readDefinition() const;

private:
    void refuseOther() const;
    void insert(const char* columns, const QVariantList& values);
    db::Connection& c_;
    QString name_;
};

// --- The rows of MemorizedReports. Each throws db::Error on failure.
// Every row in name order (the column's own collation, letter case ignored).
std::vector<MemorizedReportRow> ReadMemorizedReportRows(db::Connection& c);
// The stored name of the report whose name, without surrounding blanks, equals the given one as the column
// compares names (letter case of A to Z ignored); nullopt when there is none.
std::optional<QString> FindMemorizedReportName(db::Connection& c, const QString& name);
// A new row with the column defaults (no type, both day counts 0).
void InsertMemorizedReportRow(db::Connection& c, const QString& name);
// The type; the day counts only for type 6, other types keep the stored counts. A type outside 0 to 6 (no
// type chosen) writes nothing.
void SetMemorizedReportRange(db::Connection& c, const QString& name, const MemorizedReportRange& range);
void DeleteMemorizedReportRow(db::Connection& c, const QString& name);

} // namespace tv
