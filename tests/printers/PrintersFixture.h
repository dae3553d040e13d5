#pragma once
// The printer tests' world: both databases opened as the console opens them, with two servers' rows in
// Services; small writers of conditions and readers of rows and reported errors.
#include "support/TestEnv.h"

#include "core/Database.h"
#include "core/HandleError.h"
#include "core/PublicDec.h"
#include "platform/Platform.h"
#include "printers/screen/RegisterPrinters.h"

#include <QStringList>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{\n  " << l.join(QStringLiteral("\n  ")).toStdString() << "\n}";
}

namespace tv::printertest {

class PrintersTest : public EnvTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.installDatabases());
        DBFolder = env.dbFolder();
        MachineName = QStringLiteral("PRINTSRV");
        OpenDatabase(); // both connections, and this server's Services row
        ASSERT_TRUE(MainConnection && MainConnection->isOpen());
        ASSERT_TRUE(StatConnection && StatConnection->isOpen());
        StatConnection->execute(QStringLiteral("Insert into Services (MName, RefreshPrinters) values ('OTHER', 1)"));
        StatConnection->execute(QStringLiteral("Update Services set RefreshPrinters=1"));
        RegisterPrinters();
        UnhandledErrorCount = 0;
    }
    void TearDown() override { UnhandledErrorCount = 0; }

    db::Connection& main() { return *MainConnection; }

    // A condition row; returns its pkid.
    int64_t addCondition(const QString& printer, QVariant order, int64_t color = -9, int64_t size = -9,
                         int64_t tray = -9, int64_t res = 0, double price = 0.05, int clrsAvail = 3,
                         int monitored = -1) {
        db::Command ins(main(), QStringLiteral("INSERT INTO PrintCost (PrinterName, PricePerPage, Monitored, PColor, "
                                               "PSize, PTray, PResolution, ClrsAvail, POrder) VALUES (?, ?, ?, ?, ?, "
                                               "?, ?, ?, ?)"));
        ins.bind(0, printer).bind(1, price).bind(2, monitored).bind(3, color).bind(4, size).bind(5, tray);
        ins.bind(6, res).bind(7, clrsAvail).bind(8, order);
        ins.execute();
        return main().lastInsertRowId();
    }

    // Rows of a query on a connection, one line each, fields joined by "|", Null as "NULL".
    static QStringList rows(db::Connection& c, const QString& sql) {
        QStringList out;
        db::Recordset rs = c.query(sql);
        for (; !rs.eof(); rs.moveNext()) {
            QStringList f;
            for (int i = 0; i < rs.fieldCount(); ++i)
                f << (rs.isNull(i) ? QStringLiteral("NULL") : rs.value(i).toString());
            out << f.join(QLatin1Char('|'));
        }
        return out;
    }
    QStringList rows(const QString& sql) { return rows(main(), sql); }
    // pkid|POrder of a printer's rows in process order.
    QStringList orders(const QString& printer) {
        return rows(QStringLiteral("select pkid, POrder from PrintCost where PrinterName = '%1' order by POrder, pkid")
                        .arg(printer));
    }
    QStringList refreshPrinters() {
        return rows(*StatConnection, QStringLiteral("select MName, RefreshPrinters from Services order by MName"));
    }
    // Error codes written to the event log, "FPME:5.10:N-2147467259" and so on.
    QStringList errorCodes() {
        QStringList out;
        for (const QString& t : env.eventLog().texts()) {
            const qsizetype i = t.indexOf(QStringLiteral("ErrorCode:"));
            if (i >= 0)
                out << t.mid(i + 10);
        }
        return out;
    }
};

} // namespace tv::printertest
