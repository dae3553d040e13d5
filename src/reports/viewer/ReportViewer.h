#pragma once
// The report window: a modal, top-level preview that paints only the page in view, with paging, zoom, printing
// and export to PDF. It has no parent, so it stays usable while the main window is disabled around a report.
#include "reports/kit/Paginator.h"

#include <QDialog>
#include <QLocale>
#include <QPageSize>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPrinter;
class QProgressDialog;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace tv {

class ReportPageWidget;

class ReportViewer : public QDialog {
    Q_OBJECT
public:
    explicit ReportViewer(std::shared_ptr<const ReportLayout> layout);
    ~ReportViewer() override;

    const ReportLayout& layout() const { return *layout_; }
    int pageCount() const;
    int currentPage() const { return page_; }
    // Shows the page, held to 1 … pageCount().
    void setPage(int page);

    // The zoom choices in cboZoom's order.
    enum Zoom { PageWidth, WholePage, Percent50, Percent75, Percent100, Percent125, Percent150, Percent200 };
    void setZoom(Zoom zoom);
    // Device-independent pixels per twip times 15: 1.0 is 100 %.
    double zoomFactor() const { return factor_; }

    // The window's size in twips (15 to a pixel), as the report screens size it.
    void setSizeTwips(double width, double height);

    // The Print button: the print dialog, preset to the design's orientation and offering a page range, then
    // printTo.
    void print();
    // Prints the printer's page range (all pages when it has none), laid out again for its paper, with a
    // cancellable progress window. False when cancelled (the job is aborted) or when printing failed (said in
    // one message).
    bool printTo(QPrinter& printer);

    // The Export button: a file name through the prompts, then exportPdf.
    void exportToPdf();
    // Writes every page to a PDF at the path; the file appears only when it is complete. False when cancelled
    // (no file is left) or when writing failed (one message naming the path and the reason, no file).
    bool exportPdf(const QString& path);

    // A page whose rows could not be read: told once, after the painting.
    void pageFailed(int page, const QString& reason);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildWindow();
    void updatePage();
    void updateZoom();
    // Progress of a print or export; false once the operator cancelled.
    bool stepProgress(QProgressDialog& progress, int done, int total, const QString& textFormat);

    std::shared_ptr<const ReportLayout> layout_;
    int page_ = 1;
    Zoom zoom_ = PageWidth;
    double factor_ = 1.0;
    bool busy_ = false;
    int failedPage_ = 0;

    QWidget* toolbar_ = nullptr;
    QToolButton *cmdFirst_ = nullptr, *cmdPrevious_ = nullptr, *cmdNext_ = nullptr, *cmdLast_ = nullptr;
    QSpinBox* txtPage_ = nullptr;
    QLabel* lblPageCount_ = nullptr;
    QComboBox* cboZoom_ = nullptr;
    QPushButton *cmdPrint_ = nullptr, *cmdExport_ = nullptr, *cmdClose_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    ReportPageWidget* pageWidget_ = nullptr;
};

// How a report window is shown: by default exec() (modal, returns when closed). Tests put a function here that
// records the report instead; it returns the previous one. Setting one also registers the report window as the
// way a DataReport is shown.
using ShowReportFunction = std::function<void(ReportViewer&)>;
ShowReportFunction SetShowReportFunction(ShowReportFunction show);
void ShowReportViewer(ReportViewer& viewer);

// A DataReport laid out on the default paper and shown in a report window (through ShowReportViewer).
class DataReport;
void ShowDataReportInViewer(DataReport& report);
// Makes ShowDataReportInViewer the way DataReport::Show shows a report (the console's registration does this).
void RegisterReportViewer();

// The reason an error gives, for a message.
QString ErrorText(const std::exception& e);

// Closes every open report window (the main window's unload and the stop request do this).
void UnloadAllReportViewers();

// The paper a report is shown and exported on: the default printer's page size, else Letter where the locale
// measures in US units, else A4; orientation 2 landscape, anything else portrait.
QPageSize ReportPageSizeFor(const std::optional<QPageSize>& printerDefault, const QLocale& locale);
ReportPaper DefaultReportPaper(int orientation);
// The default printer's page size, nullopt without one; tests replace it so no machine printer counts.
extern std::function<std::optional<QPageSize>()> DefaultPrinterPageSize;

} // namespace tv
