/*
 * Stores a memorized report in two places: a row in MemorizedReports with its name and date range,
 * and a definition table of its own named mmr plus the report name. The store class handles the
 * definition table, the free functions the row, and neither side touches the other, so a caller
 * must create or delete both. Definition rows are sparse: an insert fills one or two columns, and
 * readDefinition collects each column separately. Dropping or clearing first checks that the table
 * has a definition's columns, so a foreign table with such a name survives.
 */
#include "core/MemorizedReportStore.h"
#include "core/Schema.h"

#include <algorithm>

namespace tv {

namespace {

// A definition table's columns, as MemorizedReportTableDDL makes them, lower case and sorted.
const QStringList kDefinitionColumns = {QStringLiteral("extras"), QStringLiteral("groupsselected"),
                                        QStringLiteral("printersselected"), QStringLiteral("reporttype")};

} // namespace

MemorizedReportStore::MemorizedReportStore(db::Connection& c, const QString& reportName) : c_(c), name_(reportName) {}

QString MemorizedReportStore::tableName() const {
    // Report names may hold spaces or punctuation, so the name is quoted before it is spliced into
    // SQL; an identifier cannot be bound as a parameter.
    return db::quoteIdentifier(QStringLiteral("mmr") + name_);
}

// Tests the name alone, so it is also true for a table that held() classes as Other.
bool MemorizedReportStore::tableExists() const {
    db::Command q(c_, QStringLiteral("Select count(*) from sqlite_master where type = 'table' and name = ? "
                                     "COLLATE NOCASE"));
    q.bind(0, QStringLiteral("mmr") + name_);
    db::Recordset rs = q.query();
    return !rs.eof() && rs.getInt64(0) > 0;
}

// Sorts what bears the name into nothing, a definition, or something else; a view or index of that
// name counts as Other.
MemorizedReportStore::Held MemorizedReportStore::held() const {
    QString type, stored;
    {
        db::Command q(c_, QStringLiteral("Select type, name from main.sqlite_master where name = ? COLLATE NOCASE"));
        q.bind(0, QStringLiteral("mmr") + name_);
        db::Recordset rs = q.query();
        if (rs.eof())
            return Held::Nothing;
        type = rs.getText(0);
        stored = rs.getText(1);
    }
    if (type != QLatin1String("table"))
        return Held::Other;
    // The columns must match as a set, whatever their order or case; one extra or missing column
    // makes the table Other.
    QStringList columns;
    db::Command q(c_, QStringLiteral("Select lower(name) from pragma_table_info(?, 'main')"));
    q.bind(0, stored);
    for (db::Recordset rs = q.query(); !rs.eof(); rs.moveNext())
        columns << rs.getText(0);
    std::sort(columns.begin(), columns.end());
    return columns == kDefinitionColumns ? Held::Definition : Held::Other;
}

// Lets a missing table pass, so the caller's own statement decides whether absence is an error.
void MemorizedReportStore::refuseOther() const {
    if (held() == Held::Other)
        throw db::Error(db::E_SQL, QStringLiteral("The table %1 is not a memorized report's definition; it is "
                                                  "kept as it is.")
                                       .arg(QStringLiteral("mmr") + name_));
}

// Column names go into the statement as text and must come from code; values are bound, so quotes
// in a printer or group name do no harm. Two values give the marks "?, ?", and the column list
// must name as many.
void MemorizedReportStore::insert(const char* columns, const QVariantList& values) {
    QString marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks += i ? QStringLiteral(", ?") : QStringLiteral("?");
    db::Command cmd(c_, QStringLiteral("insert into ") + tableName() + QStringLiteral(" (") +
                            QString::fromLatin1(columns) + QStringLiteral(") values (") + marks + QLatin1Char(')'));
    for (qsizetype i = 0; i < values.size(); ++i)
        cmd.bind(int(i), values[i]);
    cmd.execute();
}

void MemorizedReportStore::createTable() {
    c_.execute(schema::MemorizedReportTableDDL(name_));
}

// Fails when the table is missing, unlike dropTableIfExists.
void MemorizedReportStore::dropTable() {
    refuseOther();
    c_.execute(QStringLiteral("Drop table ") + tableName());
}

void MemorizedReportStore::dropTableIfExists() {
    refuseOther();
    c_.execute(QStringLiteral("Drop table if exists ") + tableName());
}

void MemorizedReportStore::clearRows() {
    refuseOther();
    c_.execute(QStringLiteral("Delete from ") + tableName());
}

void MemorizedReportStore::addReportType(int type) {
    insert("ReportType", {type});
}

void MemorizedReportStore::addReportTypeAndGroup(int type, const QString& groupKey) {
    insert("ReportType, GroupsSelected", {type, groupKey});
}

void MemorizedReportStore::addGroup(const QString& groupKey) {
    insert("GroupsSelected", {groupKey});
}

void MemorizedReportStore::addPrinter(const QString& printerName) {
    insert("PrintersSelected", {printerName});
}

void MemorizedReportStore::addOption(int code) {
    insert("Extras", {code});
}

// Appends without clearing, so a table that already has rows must go through clearRows first, or
// readDefinition returns old and new entries together.
void MemorizedReportStore::writeDefinition(const MemorizedReportDefinition& d) {
    addReportType(d.reportType);
    for (const QString& g : d.groups)
        addGroup(g);
    for (const QString& p : d.printers)
        addPrinter(p);
    for (int code : d.options)
        addOption(code);
}

MemorizedReportDefinition MemorizedReportStore::readDefinition() const {
    MemorizedReportDefinition d;
    const QString from = QStringLiteral(" from ") + tableName();
    {
        // The first positive type in row order wins; without one, the definition keeps its initial
        // reportType.
        db::Recordset rs = c_.query(QStringLiteral("Select ReportType") + from +
                                    QStringLiteral(" where ReportType > 0 order by rowid"));
        if (!rs.eof())
            d.reportType = rs.getInt32(0);
    }
    // Skips rows where the column is NULL or empty, which belong to other entries. A row from
    // addReportTypeAndGroup(2, key) is thus read twice: once for its type, once for its group.
    auto texts = [&](const char* column, QStringList& out) {
        const QString col = QString::fromLatin1(column);
        for (db::Recordset rs = c_.query(QStringLiteral("Select ") + col + from + QStringLiteral(" where ") + col +
                                         QStringLiteral(" <> '' order by rowid"));
             !rs.eof(); rs.moveNext())
            out << rs.getText(0);
    };
    texts("PrintersSelected", d.printers);
    texts("GroupsSelected", d.groups);
    // The bound of -1 lets option code 0 through, while NULL fails the comparison.
    for (db::Recordset rs =
             c_.query(QStringLiteral("Select Extras") + from + QStringLiteral(" where Extras > -1 order by rowid"));
         !rs.eof(); rs.moveNext())
        d.options.push_back(rs.getInt32(0));
    return d;
}

std::vector<MemorizedReportRow> ReadMemorizedReportRows(db::Connection& c) {
    std::vector<MemorizedReportRow> rows;
    for (db::Recordset rs = c.query(QStringLiteral("Select MemorizedReportName, SDateType, SDateNum, EDateNum from "
                                                   "MemorizedReports order by MemorizedReportName"));
         !rs.eof(); rs.moveNext())
        rows.push_back({rs.getText(0), rs.value(1), rs.value(2), rs.value(3)});
    return rows;
}

// Trims spaces from the stored name but not from the argument. Searching "sales" finds " Sales "
// and returns it as stored, the spelling to pass to the update and delete below, which do not
// trim.
std::optional<QString> FindMemorizedReportName(db::Connection& c, const QString& name) {
    db::Command q(c, QStringLiteral("Select MemorizedReportName from MemorizedReports where "
                                    "trim(MemorizedReportName, ' ') = ? COLLATE NOCASE order by rowid"));
    q.bind(0, name);
    db::Recordset rs = q.query();
    if (rs.eof())
        return std::nullopt;
    return rs.getText(0);
}

// Sets the name only; the range columns keep the table's defaults until SetMemorizedReportRange
// fills them.
void InsertMemorizedReportRow(db::Connection& c, const QString& name) {
    db::Command(c, QStringLiteral("Insert into [MemorizedReports] (MemorizedReportName) values (?)"))
        .bind(0, name)
        .execute();
}

// A type outside 0 to 6 changes nothing. Types 0 to 5 leave the stored day numbers alone; only 6
// writes them, so 6 with 1 and 0 means from one day ago to today. The two updates are atomic only
// within a caller's transaction.
void SetMemorizedReportRange(db::Connection& c, const QString& name, const MemorizedReportRange& range) {
    if (range.type < 0 || range.type > 6)
        return;
    db::Command type(c, QStringLiteral("Update MemorizedReports set SDateType = ? where MemorizedReportName = ?"));
    type.bind(0, range.type).bind(1, name).execute();
    if (range.type != 6)
        return;
    db::Command days(c, QStringLiteral("Update MemorizedReports set SDateNum = ?, EDateNum = ? where "
                                       "MemorizedReportName = ?"));
    days.bind(0, range.startDaysAgo).bind(1, range.endDaysAgo).bind(2, name).execute();
}

void DeleteMemorizedReportRow(db::Connection& c, const QString& name) {
    db::Command(c, QStringLiteral("Delete from MemorizedReports where MemorizedReportName = ?"))
        .bind(0, name)
        .execute();
}

} // namespace tv
