/*
 * Supplies the printer management screen: the grid's contents, the meaning of the collection
 * flags, and adding, merging and deleting printers. Two rules of name equality run side by side.
 * Names the operator types or picks are compared trimmed and in upper case, while grouping in the
 * grid and the guard in the merge fold ASCII letters only, as the columns do. Merging and deleting
 * share one helper for the printer's own rows and each run in a single transaction.
 */
#include "printers/PrinterManagementData.h"

#include "printers/PriceList.h"

#include <QHash>
#include <cstdlib>
#include <map>

namespace tv {

QString PrinterGridQuery() {
    return QStringLiteral(
        "SELECT PrintCost.PrinterName AS [Printer Name], PrintCost.Monitored AS [Monitored], "
        "PaperSources.SDescription AS [Source], PaperKinds.KDescription AS [Standard Size], "
        "ColorKinds.CDescription AS [Color/B&W], PrintCost.PResolution AS [Resolution], "
        "PrintCost.PricePerPage AS [Price Per Page], PrintCost.POrder AS [POrder], PrintCost.pkid AS [pkid] "
        "FROM ((PrintCost INNER JOIN PaperKinds ON PrintCost.PSize = PaperKinds.CorrValue) "
        "INNER JOIN PaperSources ON PrintCost.PTray = PaperSources.CorrValue) "
        "INNER JOIN ColorKinds ON PrintCost.PColor = ColorKinds.CorrValue "
        "ORDER BY PrintCost.PrinterName, PrintCost.POrder, PrintCost.pkid");
}

namespace {

// The key NOCASE compares by: ASCII letters folded, everything else as it is.
QString columnKey(const QString& s) {
    QString k = s;
    // Only a to z change: "Büro" becomes "BüRO" and so stays different from "BÜRO", as it does
    // under NOCASE.
    for (QChar& ch : k)
        if (ch.unicode() >= 'a' && ch.unicode() <= 'z')
            ch = QChar(ch.unicode() - 'a' + 'A');
    return k;
}

std::optional<int64_t> optionalInt(const db::Recordset& rs, int i) {
    return rs.isNull(i) ? std::nullopt : std::optional<int64_t>(rs.getInt64(i));
}

// Wider than columnKey: surrounding blanks go and letters beyond ASCII are folded too, so " büro"
// and "BÜRO" are the same name.
QString operatorKey(const QString& s) {
    return TrimBlanks(s).toUpper();
}

} // namespace

bool SameNameAsColumn(const QString& a, const QString& b) {
    return columnKey(a) == columnKey(b);
}

bool SameOperatorName(const QString& a, const QString& b) {
    return operatorKey(a) == operatorKey(b);
}

QString PriceText(db::Money price) {
    // Hundredths, a half away from zero, as the format rounds.
    const int64_t units = price.units();
    const int64_t magnitude = units < 0 ? -units : units;
    // A unit is a ten-thousandth: 500 units give 5 hundredths and the text ".05", 12345 units give
    // 123 and "1.23". The whole part is left out below 1.
    const int64_t hundredths = (magnitude + 50) / 100;
    QString text = hundredths >= 100 ? QString::number(hundredths / 100) : QString();
    text += QLatin1Char('.') + QStringLiteral("%1").arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    // The sign is dropped when the amount rounds to nothing: -30 units give ".00".
    return units < 0 && hundredths != 0 ? QLatin1Char('-') + text : text;
}

std::vector<GridPrinter> ReadPrinterGrid(db::Connection& c) {
    std::vector<GridPrinter> out;
    // A printer line per (name as compared, Monitored), in the order the lines first appear.
    std::map<std::pair<QString, std::optional<int64_t>>, size_t> lines;
    db::Recordset rs = c.query(PrinterGridQuery());
    for (; !rs.eof(); rs.moveNext()) {
        const QString name = rs.getText(0);
        const std::optional<int64_t> monitored = optionalInt(rs, 1);
        // out.size() is the index the new line will have, so the push_back must follow at once. An
        // existing key keeps its index. Rows of one printer with Monitored -1, -1 and 0 make two
        // lines, and each line shows the spelling met first.
        auto [it, added] = lines.try_emplace({columnKey(name), monitored}, out.size());
        if (added)
            out.push_back(GridPrinter{name, monitored, {}});
        GridCondition g;
        g.source = rs.getText(2);
        g.size = rs.getText(3);
        g.color = rs.getText(4);
        g.resolution = rs.value(5);
        if (!rs.isNull(6))
            g.price = PriceText(db::Money::fromDouble(rs.getDouble(6)));
        g.order = optionalInt(rs, 7);
        g.pkid = rs.getInt64(8);
        // Reached by index, since out may move its elements as it grows.
        out[it->second].conditions.push_back(std::move(g));
    }
    return out;
}

int CollectionOptionOnLoad(int32_t flags) {
    // Either of the two automatic bits selects option 0; with neither set it is option 2.
    return (flags & CollectAutomatically) || (flags & CollectAutomaticallyOld) ? 0 : 2;
}

bool DailyRetrievalOnLoad(int32_t flags) {
    return (flags & 1) != 0;
}

// Keeps the daily retrieval bits, drops all others and sets one collection mode. Any option other
// than 2 counts as automatic.
int32_t FlagsForCollectionOption(int32_t flags, int option) {
    return (flags & DailyRetrievalBits) | (option == 2 ? CollectByHand : CollectAutomatically);
}

// The counterpart for the daily setting: the mode bits stay, and the daily bits are set or cleared
// as a group.
int32_t FlagsForDailyRetrieval(int32_t flags, bool ticked) {
    return (flags & ModeBits) | (ticked ? DailyRetrievalBits : 0);
}

// Compares here rather than in the query, because SQLite's own case folding covers ASCII only and
// would miss the match of "büro" with "BÜRO".
bool PrinterNameKnown(db::Connection& c, const QString& name) {
    const QString key = operatorKey(name);
    db::Recordset rs = c.query(QStringLiteral("Select distinct PrinterName from PrintCost"));
    for (; !rs.eof(); rs.moveNext())
        if (!rs.isNull(0) && operatorKey(rs.getText(0)) == key)
            return true;
    return false;
}

// Does not look for an existing printer. The fixed POrder of 1 suits a name without rows, so
// PrinterNameKnown should be asked first. Monitored is a literal 0 in the statement, which is why
// bind 2 is already ClrsAvail.
void AddPrinterByHand(db::Connection& c, const QString& name) {
    db::Command(c, QStringLiteral("INSERT INTO PrintCost (PrinterName, PricePerPage, Monitored, ClrsAvail, PColor, "
                                  "PSize, PTray, PResolution, POrder) VALUES (?, ?, 0, ?, ?, ?, ?, ?, 1)"))
        .bind(0, name)
        .bind(1, DefaultPricePerPage())
        .bind(2, ColorModeNotSetUp)
        .bind(3, AnyCode)
        .bind(4, AnyCode)
        .bind(5, AnyCode)
        .bind(6, AnyResolution)
        .execute();
}

QStringList MergeCandidates(db::Connection& c, const QString& selected) {
    QStringList out;
    db::Recordset rs = c.query(QStringLiteral("Select distinct PrinterName from PrintCost order by PrinterName"));
    for (; !rs.eof(); rs.moveNext()) {
        if (rs.isNull(0))
            continue;
        const QString name = rs.getText(0);
        // Leaves out every spelling the operator would take for the selected printer, not just the
        // identical one.
        if (!SameOperatorName(name, selected))
            out << name;
    }
    return out;
}

// The new name is the first parameter and the old one the second; swapped, the jobs would move the
// wrong way.
QString MergePrinterJobsStatement() {
    return QStringLiteral("UPDATE PrintJobs SET PrinterUsed = ? WHERE PrinterUsed = ?");
}

QString DeletePrinterJobsStatement() {
    return QStringLiteral("DELETE FROM PrintJobs WHERE PrinterUsed = ?");
}

namespace {

// Opens no transaction of its own: both callers have one open, and they commit after it.
void deleteConditionsAndBytesPerPage(db::Connection& c, const QString& a) {
    db::Command(c, QStringLiteral("DELETE FROM PrintCost WHERE PrinterName = ?")).bind(0, a).execute();
    db::Command(c, QStringLiteral("DELETE FROM BPPA WHERE PrinterName = ?")).bind(0, a).execute();
}

} // namespace

MergeOutcome MergePrinter(db::Connection& c, const QString& a, const QString& b) {
    // The tables compare names without case: merging a printer into its own other spelling would delete both.
    if (SameNameAsColumn(TrimBlanks(a), TrimBlanks(b)))
        return MergeOutcome::SameName;
    // Opened before the target is counted, so the check and the writes belong to one transaction.
    db::Transaction t(c);
    {
        // The inner scope destroys the command and its recordset before the updates and the commit
        // run.
        db::Command q(c, QStringLiteral("SELECT count(*) FROM PrintCost WHERE PrinterName = ?"));
        q.bind(0, b);
        db::Recordset rs = q.query();
        // Jobs moved to a printer without conditions would be listed nowhere.
        if (rs.eof() || rs.getInt64(0) == 0)
            return MergeOutcome::TargetGone;
    }
    db::Command(c, MergePrinterJobsStatement()).bind(0, b).bind(1, a).execute();
    // Only the rows of a go; b keeps its own conditions and bytes per page, which now serve the
    // moved jobs as well.
    deleteConditionsAndBytesPerPage(c, a);
    t.commit();
    return MergeOutcome::Done;
}

// The printer's jobs are deleted with it, not kept. A name without rows deletes nothing and raises
// no error here.
void DeletePrinter(db::Connection& c, const QString& a) {
    db::Transaction t(c);
    db::Command(c, DeletePrinterJobsStatement()).bind(0, a).execute();
    deleteConditionsAndBytesPerPage(c, a);
    t.commit();
}

} // namespace tv
