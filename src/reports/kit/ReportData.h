#pragma once
// The data tree of a report: group nodes (keys, kept values, exact sums, children) over the detail rows, filled
// by a streaming control break over one ordered, forward-only recordset. Rows keep only the fields a report
// draws, as 8-byte cells with their texts in an arena. A streamed tree keeps its groups and their totals only
// and reads the rows of the pages drawn again from the database, a window at a time, so its memory does not
// grow with the number of rows.
#include "platform/Db.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tv {

enum class ReportValueType : uint8_t { Int, Money, Real, Text, DateTime };

// One value, made only when a control is drawn.
struct ReportValue {
    ReportValueType type = ReportValueType::Text;
    bool null = true;
    int64_t number = 0; // Int; Money in ten-thousandths; DateTime in seconds from 1899-12-30 00:00:00
    double real = 0;
    QString text;

    static ReportValue nullOf(ReportValueType t);
    static ReportValue ofInt(int64_t v);
    static ReportValue ofMoney(db::Money m);
    static ReportValue ofReal(double v);
    static ReportValue ofText(const QString& s);
    static ReportValue ofDateTime(const QDateTime& dt); // local wall time, as stored
    db::Money money() const { return db::Money::fromUnits(number); }
    QDateTime dateTime() const;
};

// Seconds from 1899-12-30 00:00:00 of a stored "yyyy-MM-dd HH:mm:ss" text; false when it is not one.
bool ParseReportDateTime(QByteArrayView text, int64_t& seconds);

// A field the tree reads from the query.
struct ReportColumn {
    ReportColumn(QString n, ReportValueType t = ReportValueType::Text, QString f = QString(), QString x = QString())
        : name(std::move(n)), type(t), from(std::move(f)), times(std::move(x)) {}
    QString name;
    ReportValueType type = ReportValueType::Text;
    QString from;        // the query's column (case ignored); the name when empty
    QString times;       // an integer column the value is multiplied by (Cost = PricePerPage × PagesPrinted, exactly)
    bool binary = false; // as a key, text compares exactly (a BINARY column); else ASCII letters fold (NOCASE)
};

// A group's sum of a column over its rows (SQL's SUM: Null values add nothing). Int or Money columns only.
struct ReportSum {
    QString name;
    QString of;
};

// One group level, outermost first. A new group starts when one of its keys, or an outer level's, changes:
// the query must sort by the keys of every level in order.
struct ReportLevel {
    QString name;
    QStringList keys;  // columns
    QStringList carry; // columns whose first row's value the group keeps
    std::vector<ReportSum> sums;
};

struct ReportDataSpec {
    std::vector<ReportColumn> columns;
    std::vector<ReportLevel> levels;
    QStringList rowFields; // the columns each detail row keeps (those its band shows)
};

class ReportData;

// Where a streamed tree reads its rows. Every call reads in short statements that it finishes before it returns,
// so a writer sharing the database never waits on the report for long, and nothing stays open between calls.
class ReportRowSource {
public:
    using Each = std::function<void(db::Recordset&)>;
    virtual ~ReportRowSource() = default;
    // Puts every row in report order once, keeping none of them in memory.
    virtual void prepare() = 0;
    // Every row in report order, in one or more recordsets: "ReportGroup" (the number of the row's deepest group;
    // the rows of a group come together) and the columns the sums add, under their query names.
    virtual void readTotals(const Each& each) = 0;
    // The rows at the given positions (0-based, ascending), with the report query's columns.
    virtual void readRowsAt(const std::vector<uint32_t>& rows, const Each& each) = 0;
    // The rows [first, first + count), with the report query's columns.
    virtual void readRows(uint32_t first, uint32_t count, const Each& each) = 0;
};

// A group: level 1 is the outermost; the root (level 0) holds the outermost groups.
class ReportNode {
public:
    ReportNode() = default;
    int level() const { return level_; }
    uint32_t index() const { return index_; }
    bool isRoot() const { return level_ == 0; }
    // The groups of the next level, or none at the deepest level.
    uint32_t childCount() const;
    ReportNode child(uint32_t i) const;
    ReportNode parent() const;
    // The detail rows below, which are contiguous: [firstRow, firstRow + rowCount).
    uint32_t firstRow() const;
    uint32_t rowCount() const;
    // A key, kept value or sum of this group by name (case ignored); db::Error 3265 when it has none.
    ReportValue value(const QString& field) const;

private:
    friend class ReportData;
    ReportNode(const ReportData* d, int level, uint32_t index) : d_(d), level_(level), index_(index) {}
    const ReportData* d_ = nullptr;
    int level_ = 0;
    uint32_t index_ = 0;
};

class ReportData {
public:
    ReportData();
    ~ReportData();
    ReportData(ReportData&&) noexcept;
    ReportData& operator=(ReportData&&) noexcept;

    // Reads the recordset from its current row to its end. A column the query lacks raises db::Error 3265 naming
    // it; a value of the wrong kind 13; a sum beyond int64 6.
    static ReportData fill(db::Recordset& rs, const ReportDataSpec& spec);
    // Runs the statement on the connection and fills from it.
    static ReportData fill(db::Connection& connection, const QString& sql, const ReportDataSpec& spec);
    // A tree of the same groups, values and sums as fill over the source's rows gives, holding only the groups:
    // one pass counts the rows and adds the sums, the first row of each deepest group gives the groups' keys.
    // Rows are read again from the source when drawn, a window at a time. The deepest level must have one
    // group per "ReportGroup" of the source (db::Error 3265 otherwise); the errors are those of fill.
    static ReportData stream(std::shared_ptr<ReportRowSource> source, const ReportDataSpec& spec);
    bool streamed() const;

    const ReportDataSpec& spec() const;
    int levelCount() const; // group levels, without the root
    uint32_t rowCount() const;
    uint32_t nodeCount(int level) const;
    ReportNode root() const { return ReportNode(this, 0, 0); }
    ReportNode node(int level, uint32_t index) const { return ReportNode(this, level, index); }
    // A detail row's field by name (case ignored); db::Error 3265 when rows do not keep it. A streamed tree reads
    // the window of rows from the row on when the row is not in the one it holds (the errors of the source, or
    // db::Error E_FAIL when the rows are no longer there).
    ReportValue rowValue(uint32_t row, const QString& field) const;
    // The deepest group holding the row (the root when there are no levels).
    ReportNode groupOfRow(uint32_t row) const;

    // Slots, for drawing without looking names up per value: -1 when absent.
    int rowSlot(const QString& field) const;
    int nodeSlot(int level, const QString& field) const;
    ReportValue rowValueAt(uint32_t row, int slot) const;
    ReportValue nodeValueAt(int level, uint32_t index, int slot) const;

private:
    friend class ReportNode;
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The fields a design's detail bands show, for ReportDataSpec::rowFields.
struct ReportDesign;
QStringList DetailFields(const ReportDesign& design);

} // namespace tv
