#pragma once
// The report engine's test world: plog.mdb from the templates as the main connection, small writers of jobs,
// members and conditions, readers of the work tables, and a record of what a run showed.
#include "support/TestEnv.h"
#include "support/TestRows.h"

#include "core/HandleError.h"
#include "core/PublicDec.h"
#include "platform/Platform.h"
#include "reports/engine/CustomReportGathering.h"
#include "reports/engine/ReportRun.h"
#include "reports/screen/ReportChoices.h"
#include "reports/screen/ReportLists.h"

#include <QStringList>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{\n  " << l.join(QStringLiteral("\n  ")).toStdString() << "\n}";
}

namespace tv::reporttest {

// A printer of the multiple-printer tab's list as the screen lists it, from its name as stored in PrintCost.
inline ReportListItem listedPrinter(const QString& stored, bool ticked = true) {
    const groups::GroupItem item = ReportPrinterItems({stored}).front();
    return {item.text, item.key, ticked};
}

// Every column and total box of the multiple-printer tab ticked.
inline void tickEveryBox(ReportChoices& c) {
    c.cbUserTotals = c.cbPrinterTotals = c.cbGroupTotals = c.cbCostTotals = c.cbPageTotals = c.cbCost = c.cbDocName =
        c.cbDate = c.cbTime = c.cbPgsPrinted = c.cbUserName = true;
}

class ReportsTest : public EnvTest {
protected:
    db::Connection* c = nullptr;
    ReportUi ui;
    QStringList waitingTexts;
    int mainEnabled = 0;

    void SetUp() override {
        ASSERT_TRUE(env.installDatabases());
        DBFolder = env.dbFolder();
        env.openMainConnection();
        c = MainConnection.get();
        ui.setWaitingText = [this](const QString& t) { waitingTexts << t; };
        ui.enableMainWindow = [this] { ++mainEnabled; };
        UnhandledErrorCount = 0;
    }
    void TearDown() override {
        CustomReportOutput = {};
        MainConnection.reset();
        UnhandledErrorCount = 0;
    }

    void exec(const QString& sql) { c->execute(sql); }

    // A job; codes left empty are Null.
    void addJob(const QString& uid, const QString& printer, const QString& user, const QString& stamp,
                int64_t pages = 1, QVariant color = 1, QVariant type = 1, QVariant source = 1, QVariant res = 90000) {
        WriteJob(*c, uid, printer, user, stamp, pages, color, type, source, res);
    }
    void addMember(const QString& group, const QString& user) { WriteMember(*c, group, user); }
    void addCondition(const QString& printer, int order, int64_t color, int64_t size, int64_t tray, int64_t res,
                      double price, int clrsAvail = 3) {
        WriteCondition(*c, printer, order, color, size, tray, res, price, clrsAvail);
    }

    // The multiple-printer tab: the given printers (by their names as stored) and groups, all ticked, over the
    // given days.
    static ReportChoices choices(const QStringList& printers, const QStringList& groups, QDate from, QDate to) {
        ReportChoices ch;
        ch.tbsReportTypes = 2;
        for (const QString& p : printers)
            ch.lvPrinters.push_back(listedPrinter(p));
        for (const QString& g : groups)
            ch.lvGroups[1].push_back({g, g, true});
        ch.dtpStartDate[1] = QDateTime(from, QTime(9, 30));
        ch.dtpEndDate[1] = QDateTime(to, QTime(17, 45));
        return ch;
    }

    // Rows of a query, one line each, fields joined by "|", Null as "NULL".
    QStringList rows(const QString& sql) { return Rows(*c, sql); }
    int64_t count(const QString& table) {
        db::Recordset rs = c->query(QStringLiteral("select count(*) from ") + table);
        return rs.getInt64(0);
    }
    // Error codes written to the event log, "FGR:22.70:N-2147467259" and so on.
    QStringList errorCodes() { return ErrorCodes(env.eventLog()); }
    // Every error box answered with OK.
    void acceptErrors(int n) {
        for (int i = 0; i < n; ++i)
            env.prompts().expect(Answer::Ok);
    }
};

} // namespace tv::reporttest
