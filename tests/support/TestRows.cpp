/*
 * Inserts fixture rows through bound parameters, and turns query results and logged errors into
 * string lists that a test can compare in one go.
 */
#include "TestRows.h"

#include "Fakes.h"

namespace tv {

int64_t WriteCondition(db::Connection& c, const QString& printer, const QVariant& order, int64_t color, int64_t size,
                       int64_t tray, int64_t res, double price, int clrsAvail, int monitored) {
    db::Command ins(c, QStringLiteral("INSERT INTO PrintCost (PrinterName, PricePerPage, Monitored, PColor, PSize, "
                                      "PTray, PResolution, ClrsAvail, POrder) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Positions count from 0 in the order of the SQL column list, which differs from the order of
    // the function's parameters: price is bound second and order last.
    ins.bind(0, printer).bind(1, price).bind(2, monitored).bind(3, color).bind(4, size).bind(5, tray);
    ins.bind(6, res).bind(7, clrsAvail).bind(8, order);
    ins.execute();
    return c.lastInsertRowId();
}

void WriteJob(db::Connection& c, const QString& uid, const QString& printer, const QString& user, const QString& stamp,
              int64_t pages, const QVariant& color, const QVariant& type, const QVariant& source, const QVariant& res) {
    db::Command ins(c, QStringLiteral("INSERT INTO PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, "
                                      "PTimeStamp, DocName, PagesPrinted, Color, PType, PSource, Res) VALUES "
                                      "(?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?)"));
    // PTimeStamp is the literal 0 in the SQL and takes no position, so DocName is 4 although it is
    // the sixth column.
    ins.bind(0, uid).bind(1, stamp).bind(2, user).bind(3, printer).bind(4, QStringLiteral("Doc ") + uid);
    ins.bind(5, pages).bind(6, color).bind(7, type).bind(8, source).bind(9, res);
    ins.execute();
}

void WriteMember(db::Connection& c, const QString& group, const QString& user) {
    db::Command ins(c, QStringLiteral("INSERT INTO Relation (GroupName, UserName) VALUES (?, ?)"));
    ins.bind(0, group).bind(1, user);
    ins.execute();
}

QStringList Rows(db::Connection& c, const QString& sql) {
    QStringList out;
    db::Recordset rs = c.query(sql);
    for (; !rs.eof(); rs.moveNext()) {
        QStringList f;
        // Null is asked for first to keep it apart from an empty string: the fields 5, Null and ""
        // give "5|NULL|".
        for (int i = 0; i < rs.fieldCount(); ++i)
            f << (rs.isNull(i) ? QStringLiteral("NULL") : rs.value(i).toString());
        out << f.join(QLatin1Char('|'));
    }
    return out;
}

QStringList ErrorCodes(const RecordingEventLog& log) {
    QStringList out;
    for (const QString& t : log.texts()) {
        // Texts without the marker are left out, so the result can be shorter than the log. The
        // marker is 10 characters long, hence i + 10: "ErrorCode:FPME:5.10:N-1" yields
        // "FPME:5.10:N-1".
        const qsizetype i = t.indexOf(QStringLiteral("ErrorCode:"));
        if (i >= 0)
            out << t.mid(i + 10);
    }
    return out;
}

} // namespace tv
