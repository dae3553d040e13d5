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
