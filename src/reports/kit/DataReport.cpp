/*
 * Ties a report's setup, display and release to the object's lifetime, with one process-wide show
 * function doing the display.
 */
#include "reports/kit/DataReport.h"

#include <exception>
#include <utility>

namespace tv {

namespace {
// Built on first call, so a static initialiser in another file can register a show function at any
// time.
ShowDataReportFunction& showFunction() {
    static ShowDataReportFunction f;
    return f;
}
} // namespace

ShowDataReportFunction SetShowDataReportFunction(ShowDataReportFunction show) {
    return std::exchange(showFunction(), std::move(show));
}

DataReport::DataReport(ReportDesign d, const Initialize& initialize, Terminate terminate)
    : design(std::move(d)), terminate_(std::move(terminate)) {
    if (initialize)
        initialize(*this);
}

DataReport::~DataReport() {
    Unload();
    if (terminate_) {
        try {
            terminate_();
        } catch (const std::exception&) {
            // The termination goes on whatever fails in it; a release must never throw.
        }
    }
}

void DataReport::Show() {
    // The show function may then dereference data() without a null test.
    if (!data_)
        data_ = std::make_shared<const ReportData>();
    if (const ShowDataReportFunction& show = showFunction())
        show(*this);
}

void DataReport::Unload() {
    if (close_)
        close_();
}

} // namespace tv
