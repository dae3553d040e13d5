/*
 * Writes the retrieval flags of the monitoring service and edits the rows of PrintCost. The edits
 * of PrintCost open a transaction, run their statements with bound values and commit last, so an
 * early return commits nothing. Removing and swapping rest on the same renumbering, which gives a
 * printer's rows distinct, gapless positions. Edits of a single cell go by pkid alone and report
 * whether the row was still there.
 */
#include "printers/PriceConditionWriters.h"

#include "printers/PriceList.h"

namespace tv {

void WriteRefreshPrinters(db::Connection& stat, int32_t value) {
    db::Command(stat, QStringLiteral("Update Services set RefreshPrinters=?")).bind(0, int64_t(value)).execute();
}

void SendRetrievalRequest(db::Connection& stat, int32_t flags) {
    // Adds the bit and keeps the others: flags of 1 are written as 5, flags of 5 stay 5.
    WriteRefreshPrinters(stat, flags | RetrieveNowBit);
}

QString ListedConditionsQuery() {
    return QStringLiteral(
        "SELECT PrintCost.PrinterName AS [Printer Name], PrintCost.Monitored AS [Monitored], "
        "PrintCost.POrder AS [Process Order], PaperSources.SDescription AS [Source], "
        "PaperKinds.KDescription AS [Standard Size], ColorKinds.CDescription AS [Color/B&W], "
        "PrintCost.PResolution AS [Resolution], PrintCost.PricePerPage AS [Price Per Page], PrintCost.pkid AS [pkid] "
        "FROM ((PrintCost INNER JOIN PaperKinds ON PrintCost.PSize = PaperKinds.CorrValue) "
        "INNER JOIN PaperSources ON PrintCost.PTray = PaperSources.CorrValue) "
        "INNER JOIN ColorKinds ON PrintCost.PColor = ColorKinds.CorrValue "
        "WHERE PrintCost.PrinterName = ? ORDER BY PrintCost.POrder, PrintCost.pkid");
}

namespace {

// The first column of the first row; no row and a Null both read as 0, so a caller cannot tell
// these from a stored 0.
int64_t scalar(db::Command& cmd) {
    db::Recordset rs = cmd.query();
    return rs.eof() || rs.isNull(0) ? 0 : rs.getInt64(0);
}

// All the printer's rows, listed or not, numbered 1..n in their order.
void renumber(db::Connection& c, const QString& printer) {
    // Rows with pkid 11, 12 and 15 and POrder 2, 2 and 7 become 1, 2 and 3; pkid settles the tie.
    // A Null POrder sorts first in SQLite. The name is bound twice, for the numbering and for the
    // rows updated. The caller supplies the transaction.
    db::Command(c, QStringLiteral("UPDATE PrintCost SET POrder = (SELECT r.n FROM (SELECT pkid, row_number() OVER "
                                  "(ORDER BY POrder, pkid) AS n FROM PrintCost WHERE PrinterName = ?) AS r "
                                  "WHERE r.pkid = PrintCost.pkid) WHERE PrinterName = ?"))
        .bind(0, printer)
        .bind(1, printer)
        .execute();
}

bool isPrintersRow(db::Connection& c, const QString& printer, int64_t pkid) {
    db::Command q(c, QStringLiteral("SELECT count(*) FROM PrintCost WHERE pkid = ? AND PrinterName = ?"));
    q.bind(0, pkid).bind(1, printer);
    return scalar(q) > 0;
}

// The statement must take the value as its first parameter and the pkid as its second. SQLite
// counts a matched row even when the value does not change, so rewriting the same value still
// returns true.
bool updateOne(db::Connection& c, const QString& sql, const QVariant& value, int64_t pkid) {
    db::Transaction t(c);
    db::Command cmd(c, sql);
    cmd.bind(0, value).bind(1, pkid).execute();
    const bool found = cmd.rowsAffected() > 0;
    t.commit();
    return found;
}

} // namespace

void WriteMonitored(db::Connection& c, const QString& printer, bool monitored) {
    db::Transaction t(c);
    db::Command(c, QStringLiteral("UPDATE PrintCost SET Monitored = ? WHERE PrinterName = ?"))
        .bind(0, int64_t(monitored ? -1 : 0))
        .bind(1, printer)
        .execute();
    t.commit();
}

// The printer's name is needed twice, as the first parameter and as the eighth inside the
// subselect. With a highest POrder of 4 the new row gets 5; with no rows, or only Null orders, it
// gets 1.
QString AddPriceConditionStatement() {
    return QStringLiteral("INSERT INTO PrintCost (PrinterName, PricePerPage, Monitored, PColor, PSize, PTray, "
                          "PResolution, POrder, ClrsAvail) VALUES (?, ?, ?, ?, ?, ?, ?, "
                          "(SELECT ifnull(max(POrder), 0) + 1 FROM PrintCost WHERE PrinterName = ?), ?)");
}

int64_t AddPriceCondition(db::Connection& c, const NewCondition& n) {
    db::Transaction t(c);
    db::Command(c, AddPriceConditionStatement())
        .bind(0, n.printer)
        .bind(1, DefaultPricePerPage())
        .bind(2, int64_t(n.monitored ? -1 : 0))
        .bind(3, AnyCode)
        .bind(4, AnyCode)
        .bind(5, AnyCode)
        .bind(6, AnyResolution)
        .bind(7, n.printer)
        .bind(8, n.clrsAvail)
        .execute();
    // Has to be read before anything else is inserted on this connection, since it reports the
    // latest insert.
    const int64_t pkid = c.lastInsertRowId();
    t.commit();
    return pkid;
}

RemoveOutcome RemovePriceCondition(db::Connection& c, const QString& printer, int64_t pkid) {
    db::Transaction t(c);
    // Counts the rows the editor lists, not all rows: a printer with one listed and three unlisted
    // conditions yields TooFew.
    db::Command count(c, QStringLiteral("SELECT count(*) FROM (") + ListedConditionsQuery() + QLatin1Char(')'));
    count.bind(0, printer);
    if (scalar(count) < 2)
        return RemoveOutcome::TooFew;
    db::Command del(c, QStringLiteral("DELETE FROM PrintCost WHERE pkid = ? AND PrinterName = ?"));
    del.bind(0, pkid).bind(1, printer).execute();
    if (del.rowsAffected() == 0)
        return RemoveOutcome::NotFound;
    // Closes the gap the deletion left: orders 1, 3 and 4 become 1, 2 and 3.
    renumber(c, printer);
    t.commit();
    return RemoveOutcome::Removed;
}

bool SwapProcessOrder(db::Connection& c, const QString& printer, int64_t pkid, int64_t otherPkid) {
    db::Transaction t(c);
    if (pkid == otherPkid || !isPrintersRow(c, printer, pkid) || !isPrintersRow(c, printer, otherPkid))
        return false;
    // Without this, two rows that both hold POrder 3 would swap equal values and stay in place.
    // Numbered first, they hold for instance 3 and 4, and the swap shows.
    renumber(c, printer);
    db::Command order(c, QStringLiteral("SELECT POrder FROM PrintCost WHERE pkid = ?"));
    // Both positions are read before either is written; reading the second after the first update
    // would give both rows consistent but wrong input for the swap.
    const int64_t first = scalar(order.bind(0, pkid));
    const int64_t second = scalar(order.bind(0, otherPkid));
    db::Command set(c, QStringLiteral("UPDATE PrintCost SET POrder = ? WHERE pkid = ?"));
    set.bind(0, second).bind(1, pkid).execute();
    set.bind(0, first).bind(1, otherPkid).execute();
    t.commit();
    return true;
}

QString CodeColumn(ConditionCode code) {
    switch (code) {
    case ConditionCode::Tray:
        return QStringLiteral("PTray");
    case ConditionCode::Size:
        return QStringLiteral("PSize");
    case ConditionCode::Color:
        break;
    }
    // Color leaves the switch to end here, so the function returns a column name on every path.
    return QStringLiteral("PColor");
}

bool WriteConditionCode(db::Connection& c, int64_t pkid, ConditionCode column, int64_t code) {
    // A column name cannot be a bound parameter, so it is joined into the text; it comes from the
    // fixed names of CodeColumn.
    return updateOne(
        c, QStringLiteral("UPDATE PrintCost SET ") + CodeColumn(column) + QStringLiteral(" = ? WHERE pkid = ?"),
        QVariant(qint64(code)), pkid);
}

bool WriteConditionResolution(db::Connection& c, int64_t pkid, int32_t resolution) {
    return updateOne(c, QStringLiteral("UPDATE PrintCost SET PResolution = ? WHERE pkid = ?"),
                     QVariant(qint64(resolution)), pkid);
}

// The same steps as updateOne, repeated because the price is bound as Money and not as a QVariant.
bool WriteConditionPrice(db::Connection& c, int64_t pkid, db::Money price) {
    db::Transaction t(c);
    db::Command cmd(c, QStringLiteral("UPDATE PrintCost SET PricePerPage = ? WHERE pkid = ?"));
    cmd.bind(0, price).bind(1, pkid).execute();
    const bool found = cmd.rowsAffected() > 0;
    t.commit();
    return found;
}

void WriteColorMode(db::Connection& c, const QString& printer, int64_t mode) {
    db::Transaction t(c);
    db::Command(c, QStringLiteral("UPDATE PrintCost SET ClrsAvail = ? WHERE PrinterName = ?"))
        .bind(0, mode)
        .bind(1, printer)
        .execute();
    // Done in the same transaction as the mode, so the rows never show the new mode with the old
    // colour conditions.
    if (mode == ColorModeBlackAndWhite)
        db::Command(c, QStringLiteral("UPDATE PrintCost SET PColor = ? WHERE PrinterName = ?"))
            .bind(0, AnyCode)
            .bind(1, printer)
            .execute();
    t.commit();
}

} // namespace tv
