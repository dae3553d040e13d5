/*
 * Runs a report object's life: initialisation on creation, layout and a modal window in Show,
 * termination on release.
 */
#include "reports/engine/kit/DataReport.h"

#include "reports/engine/kit/ReportViewer.h"

namespace tv {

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
    // Paginate dereferences the data, so a report without any gets an empty tree.
    if (!data_)
        data_ = std::make_shared<const ReportData>();
    auto layout = std::make_shared<const ReportLayout>(Paginate(design, data_, DefaultReportPaper(design.Orientation)));
    ReportViewer viewer(layout);
    viewer.setWindowTitle(Caption);
    if (Width > 0 || Height > 0)
        viewer.setSizeTwips(Width > 0 ? Width : viewer.width() * 15.0, Height > 0 ? Height : viewer.height() * 15.0);
    // The viewer lives on this stack frame; viewer_ lets Unload, called from an event during the
    // modal show, close it.
    viewer_ = &viewer;
    ShowReportViewer(viewer);
    viewer_ = nullptr;
}

void DataReport::Unload() {
    if (viewer_)
        viewer_->reject();
}

} // namespace tv
