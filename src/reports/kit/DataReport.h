#pragma once
// A report object: its design, its data and how its window is to look. Creating it runs its initialisation,
// releasing it runs its termination, on every path (the destructor is the scope guard). Show hands it to the
// show function that the report window registers (reports/viewer); without one nothing is shown, so the engine
// runs without widgets.
#include "reports/kit/Paginator.h"
#include "reports/kit/ReportData.h"
#include "reports/kit/ReportDesign.h"

#include <QString>
#include <functional>
#include <memory>

namespace tv {

class DataReport {
public:
    using Initialize = std::function<void(DataReport&)>;
    using Terminate = std::function<void()>;

    explicit DataReport(ReportDesign design, const Initialize& initialize = {}, Terminate terminate = {});
    // Closes the window if it is still open, then runs the termination (its errors are passed over).
    ~DataReport();
    DataReport(const DataReport&) = delete;
    DataReport& operator=(const DataReport&) = delete;

    ReportDesign design;
    QString Caption;  // the window's title
    double Width = 0; // the window's size in twips; 0 keeps the viewer's own
    double Height = 0;

    ReportBand& Sections(const QString& name) { return design.Sections(name); }
    int& Orientation() { return design.Orientation; }

    // The rows the report shows; an empty tree when never set.
    void setData(std::shared_ptr<const ReportData> data) { data_ = std::move(data); }
    const std::shared_ptr<const ReportData>& data() const { return data_; }

    // Shows the report through the registered show function (which lays it out: db::Error 3265 for a field or
    // group level the data lacks); returns when the window has been closed.
    void Show();
    // Closes the window while it is shown.
    void Unload();
    // Set by the show function while the window is open: what closes it.
    void setCloseWindow(std::function<void()> close) { close_ = std::move(close); }

private:
    std::shared_ptr<const ReportData> data_;
    Terminate terminate_;
    std::function<void()> close_;
};

// How Show shows a report; the report window registers its own. Returns the previous one.
using ShowDataReportFunction = std::function<void(DataReport&)>;
ShowDataReportFunction SetShowDataReportFunction(ShowDataReportFunction show);

} // namespace tv
