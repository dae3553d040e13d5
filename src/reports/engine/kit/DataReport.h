#pragma once
// A report object: its design, its data, its window. Creating it runs its initialisation, releasing it runs
// its termination, on every path (the destructor is the scope guard). Show lays the report out on the default
// paper and shows it modally through the replaceable show function (ReportViewer.h).
#include "reports/engine/kit/Paginator.h"
#include "reports/engine/kit/ReportData.h"
#include "reports/engine/kit/ReportDesign.h"
#include "reports/engine/kit/ReportViewer.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

namespace tv {

class ReportViewer;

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

    // Lays the report out (db::Error 3265 for a field or group level the data lacks) and shows it; returns when
    // the window has been closed.
    void Show();
    // Closes the window while it is shown.
    void Unload();
    // The window while it is shown, else nullptr.
    ReportViewer* viewer() const { return viewer_; }

private:
    std::shared_ptr<const ReportData> data_;
    Terminate terminate_;
    QPointer<ReportViewer> viewer_;
};

} // namespace tv
