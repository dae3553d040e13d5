#pragma once
// The printer tests' world: both databases opened as the console opens them, with two servers' rows in
// Services; small writers of conditions and readers of rows and reported errors.
#include "support/TestEnv.h"
#include "support/TestForms.h"
#include "support/TestRows.h"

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
        return WriteCondition(main(), printer, order, color, size, tray, res, price, clrsAvail, monitored);
    }

    // Rows of a query, one line each (see TestRows.h).
    static QStringList rows(db::Connection& c, const QString& sql) { return Rows(c, sql); }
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
    QStringList errorCodes() { return ErrorCodes(env.eventLog()); }
};

} // namespace tv::printertest
