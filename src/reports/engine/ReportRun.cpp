#include "reports/engine/ReportRun.h"

#include "platform/Platform.h"
#include "windows/Forms.h"
#include "windows/frmWaiting.h"
#include "startup/frmMainMenu.h"

#include <QLabel>
#include <chrono>

namespace tv {

namespace {
bool runInProgress = false;
} // namespace

ReportUi ConsoleReportUi() {
    ReportUi ui;
    ui.setWaitingText = [](const QString& text) {
        // The label shows a line break as one; a carriage return would show as a mark of its own.
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        Forms::get<frmWaiting>().lblInfo->setText(shown);
    };
    ui.enableMainWindow = [] {
        if (Forms::isLoaded<frmMainMenu>())
            Forms::get<frmMainMenu>().setEnabled(true);
    };
    ui.unloadWaitingWindow = [] { Forms::unload<frmWaiting>(); };
    ui.focusMainWindow = [] {
        if (Forms::isLoaded<frmMainMenu>()) {
            frmMainMenu& m = Forms::get<frmMainMenu>();
            m.activateWindow();
            m.setFocus();
        }
    };
    return ui;
}

void LetTheServiceIn() {
    using Steady = std::chrono::steady_clock;
    static Steady::time_point lastGap = Steady::now();
    if (Steady::now() - lastGap < std::chrono::milliseconds(400))
        return;
    clock().sleep(0.1);
    lastGap = Steady::now();
}

void RunInStampChunks(db::Connection& c, db::Command& statement, const QString& printer, const QDateTime& begin,
                      const QDateTime& end, int64_t chunkJobs) {
    const QString last = db::dateTimeToText(end);
    QString from = db::dateTimeToText(begin);
    db::Command bound(c, QStringLiteral("SELECT PDateTimeStamp FROM PrintJobs WHERE PrinterUsed = ? AND "
                                        "PDateTimeStamp >= ? AND PDateTimeStamp < ? ORDER BY PDateTimeStamp LIMIT 1 "
                                        "OFFSET ?"));
    db::Command after(c, QStringLiteral("SELECT min(PDateTimeStamp) FROM PrintJobs WHERE PrinterUsed = ? AND "
                                        "PDateTimeStamp > ? AND PDateTimeStamp < ?"));
    for (;;) {
        QString to = last;
        {
            bound.bind(0, printer).bind(1, from).bind(2, last).bind(3, chunkJobs);
            db::Recordset rs = bound.query();
            if (!rs.eof() && !rs.isNull(0))
                to = rs.getText(0);
        }
        if (to == from) {
            after.bind(0, printer).bind(1, from).bind(2, last);
            db::Recordset rs = after.query();
            to = rs.isNull(0) ? last : rs.getText(0);
        }
        statement.bind(0, to).bind(1, from).bind(2, printer);
        statement.execute();
        LetTheServiceIn();
        if (to == last)
            return;
        from = to;
    }
}

ReportRunGuard::ReportRunGuard() {
    if (!runInProgress) {
        runInProgress = true;
        acquired_ = true;
    }
}

ReportRunGuard::~ReportRunGuard() {
    if (acquired_)
        runInProgress = false;
}

bool ReportRunGuard::running() {
    return runInProgress;
}

void ReportTrace::report(const ErrInfo& err) {
    if (err.number == db::E_NOTABLE && passMissingTables_)
        return;
    ++reported_;
    HandleError(tag_, err);
    ui_.enableMain();
}

} // namespace tv
