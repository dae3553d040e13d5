/*
 * Prepares the report screen for the first-run welcome. It shows tab 2, checks the group of
 * everyone, and, when a job has been recorded, selects the printers, sets both dates to the latest
 * job and shows the welcome window. When there is no job or printer, or a step fails, it shows the
 * no-data window instead. The first half runs its steps through prepare, which gives up on the
 * first serious failure; the second half uses step, which carries on.
 */
#include "reports/screen/WelcomeSetup.h"

#include "core/HandleError.h"
#include "core/PublicDec.h"
#include "reports/screen/ReportLists.h"
#include "reports/screen/frmGenerateReports.h"
#include "startup/frmPopUpWelcome.h"

#include <QPushButton>
#include <utility>

namespace tv {

std::optional<QDateTime> LatestJobTime(db::Connection& c) {
    db::Recordset rs = c.query(QStringLiteral("Select MAX(PDateTimeStamp) from [PrintJobs]"));
    // MAX without grouping returns one row even for an empty table, so no test for the end is
    // needed; its value is then NULL.
    const QVariant v = rs.value(0);
    if (v.isNull())
        return std::nullopt;
    const QDateTime t = db::dateTimeFromText(v.toString());
    if (!t.isValid())
        throw db::Error(13, QStringLiteral("Type mismatch"));
    return t;
}

namespace {

// Any failure but a missing table ends the preparation: the no-data welcome follows.
struct PreparationFailed {};

template <class F> void prepare(F&& f) {
    try {
        f();
    } catch (const db::Error& e) {
        // A missing table skips the rest of that step alone.
        if (e.number != db::E_NOTABLE)
            throw PreparationFailed{};
    } catch (const std::exception&) {
        throw PreparationFailed{};
    }
}

} // namespace

void frmGenerateReports::InitialWelcomeSetup() {
    const QString tag = QStringLiteral("FGR:30");
    try {
        prepare([&] { SelectTab(2); });
        prepare([&] { dtpStartDate[1]->setFocus(Qt::OtherFocusReason); });
        prepare([&] {
            ReportCheckListModel& list = GroupItems(1);
            for (int row = 0; row < list.rowCount(); ++row)
                if (list.items().at(row).key.trimmed() == QLatin1String("<Special> Everyone")) {
                    list.setChecked(row, true);
                    break;
                }
        });
        // A missing table is passed over and leaves no latest job: the no-data welcome.
        std::optional<QDateTime> latest;
        prepare([&] { latest = LatestJobTime(db::require(MainConnection)); });
        if (latest) {
            // The click handler flips the selection; it selects the printers here because formLoad
            // has left the flag unset.
            prepare([&] { cmdSelectAllPrinters_Click(); });
            prepare([&] { dtpStartDate[1]->setDateTime(*latest); });
            prepare([&] { dtpEndDate[1]->setDateTime(*latest); });
            // With no printer to check, control falls through to the no-data window.
            if (PrinterItems().checkedCount() > 0) {
                frmPopUpWelcome* shown = nullptr;
                prepare([&] {
                    shown = &Forms::get<frmPopUpWelcome>();
                    shown->show();
                });
                prepare([&] {
                    if (Form* main = Forms::mainForm())
                        main->widget()->move(twipsToPixels(2800), twipsToPixels(1));
                });
                prepare([&] {
                    if (shown)
                        shown->move(twipsToPixels(100), twipsToPixels(1600));
                });
                return;
            }
        }
    } catch (const PreparationFailed&) {
    }
    // Nothing to report on yet, or the preparation failed. A failure here is reported once; the rest still runs.
    bool reported = false;
    auto step = [&](auto&& f) {
        try {
            f();
        } catch (const db::Error& e) {
            // exchange returns the earlier value, so just the first failure passes the test.
            if (!std::exchange(reported, true))
                HandleError(tag, errInfo(e));
        } catch (const std::exception& e) {
            if (!std::exchange(reported, true))
                HandleError(tag, errInfo(e));
        }
    };
    frmPopUpUnWelcome* shown = nullptr;
    step([&] {
        shown = &Forms::get<frmPopUpUnWelcome>();
        shown->show();
    });
    step([&] {
        if (Form* main = Forms::mainForm())
            main->widget()->move(twipsToPixels(2800), twipsToPixels(1));
    });
    step([&] {
        // The window could not be created, which the first step has reported; this error then
        // stays silent.
        if (!shown)
            throw db::noObjectError();
        shown->move(twipsToPixels(100), twipsToPixels(1600));
    });
}

} // namespace tv
