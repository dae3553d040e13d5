#pragma once
// The report engine's test world: plog.mdb from the templates as the main connection, small writers of jobs,
// members and conditions, readers of the work tables, and a record of what a run showed.
#include "support/TestEnv.h"

#include "core/HandleError.h"
#include "core/PublicDec.h"
#include "platform/Platform.h"
#include "reports/engine/CustomReportGathering.h"
#include "reports/engine/ReportRun.h"
#include "reports/screen/ReportChoices.h"

#include <QStringList>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{\n  " << l.join(QStringLiteral("\n  ")).toStdString() << "\n}";
}

namespace tv::reporttest {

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
        MainConnection = std::make_shared<db::Connection>();
        MainConnection->setDataSource(env.dbFolder() +
                                            QStringLiteral("plog.mdb"));
        MainConnection->setMode(db::Mode::ShareDenyNone);
        MainConnection->open();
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
        db::Command ins(*c, QStringLiteral("INSERT INTO PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, "
                                           "PTimeStamp, DocName, PagesPrinted, Color, PType, PSource, Res) VALUES "
                                           "(?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?)"));
        ins.bind(0, uid).bind(1, stamp).bind(2, user).bind(3, printer).bind(4, QStringLiteral("Doc ") + uid);
        ins.bind(5, pages).bind(6, color).bind(7, type).bind(8, source).bind(9, res);
        ins.execute();
    }
    void addMember(const QString& group, const QString& user) {
        db::Command ins(*c, QStringLiteral("INSERT INTO Relation (GroupName, UserName) VALUES (?, ?)"));
        ins.bind(0, group).bind(1, user);
        ins.execute();
    }
    void addCondition(const QString& printer, int order, int64_t color, int64_t size, int64_t tray, int64_t res,
                      double price, int clrsAvail = 3) {
        db::Command ins(*c, QStringLiteral("INSERT INTO PrintCost (PrinterName, PricePerPage, Monitored, PColor, "
                                           "PSize, PTray, PResolution, ClrsAvail, POrder) VALUES (?, ?, -1, ?, ?, ?, "
                                           "?, ?, ?)"));
        ins.bind(0, printer).bind(1, price).bind(2, color).bind(3, size).bind(4, tray).bind(5, res);
        ins.bind(6, clrsAvail).bind(7, order);
        ins.execute();
    }

    // The multiple-printer tab: the given printers and groups, all ticked, over the given days.
    static ReportChoices choices(const QStringList& printers, const QStringList& groups, QDate from, QDate to) {
        ReportChoices ch;
        ch.tbsReportTypes = 2;
        for (const QString& p : printers)
            ch.lvPrinters.push_back({p, QString(), true});
        for (const QString& g : groups)
            ch.lvGroups[1].push_back({g, g, true});
        ch.dtpStartDate[1] = QDateTime(from, QTime(9, 30));
        ch.dtpEndDate[1] = QDateTime(to, QTime(17, 45));
        return ch;
    }

    // Rows of a query, one line each, fields joined by "|", Null as "NULL".
    QStringList rows(const QString& sql) {
        QStringList out;
        db::Recordset rs = c->query(sql);
        for (; !rs.eof(); rs.moveNext()) {
            QStringList f;
            for (int i = 0; i < rs.fieldCount(); ++i)
                f << (rs.isNull(i) ? QStringLiteral("NULL") : rs.value(i).toString());
            out << f.join(QLatin1Char('|'));
        }
        return out;
    }
    int64_t count(const QString& table) {
        db::Recordset rs = c->query(QStringLiteral("select count(*) from ") + table);
        return rs.getInt64(0);
    }
    // Error codes written to the event log, "FGR:22.70:N-2147467259" and so on.
    QStringList errorCodes() {
        QStringList out;
        for (const QString& t : env.eventLog().texts()) {
            const qsizetype i = t.indexOf(QStringLiteral("ErrorCode:"));
            if (i >= 0)
                out << t.mid(i + 10);
        }
        return out;
    }
    // Every error box answered with OK.
    void acceptErrors(int n) {
        for (int i = 0; i < n; ++i)
            env.prompts().expect(Answer::Ok);
    }
};

} // namespace tv::reporttest
