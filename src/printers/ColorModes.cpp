/*
 * Finds the printers that still need a colour mode and stores the mode chosen for one of them.
 */
#include "printers/ColorModes.h"

namespace tv {

// ifnull turns Null into 0; a bare Null<>3 is Null and would drop the row.
QString PrintersWithoutColorModeQuery() {
    return QStringLiteral("Select distinct PrinterName from PrintCost where ifnull(ClrsAvail, 0)<>3 and "
                          "ifnull(ClrsAvail, 0)<>2");
}

QStringList PrintersWithoutColorMode(db::Connection& c) {
    QStringList names;
    db::Recordset rs = c.query(PrintersWithoutColorModeQuery());
    for (; !rs.eof(); rs.moveNext())
        names << (rs.isNull(0) ? QString() : rs.getText(0));
    return names;
}

int64_t WriteClrsAvail(db::Connection& c, const QString& printer, int64_t mode) {
    db::Command u(c, QStringLiteral("Update PrintCost set ClrsAvail=? where PrinterName=?"));
    u.bind(0, mode).bind(1, printer);
    u.execute();
    return u.rowsAffected();
}

} // namespace tv
