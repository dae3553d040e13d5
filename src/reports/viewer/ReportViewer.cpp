/*
 * Shows a paginated report one page at a time and sends it to a printer or a PDF file. A
 * DataReport is paginated into a shared, read-only layout, and the viewer keeps just the current
 * page number and zoom on top of it. Screen, printer and PDF all draw through RenderPage and a
 * QtReportSink, differing in resolution and origin. Rows are read while a page is drawn, so each
 * of these paths has to cope with a failure halfway. Printing and exporting share the busy_ flag,
 * because their progress windows let events through while the work is going on.
 */
#include "reports/viewer/ReportViewer.h"

#include "core/Translator.h"
#include "platform/Platform.h"
#include "reports/kit/DataReport.h"
#include "reports/kit/ReportRenderer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace tv {

namespace {

constexpr int kPaperMargin = 12; // pixels of grey around the page

// The entries are QPointers, which turn null when a viewer is destroyed, so a stale entry can be
// recognised rather than followed.
std::vector<QPointer<ReportViewer>>& openViewers() {
    static std::vector<QPointer<ReportViewer>> list;
    return list;
}

// Returned by reference so that SetShowReportFunction can replace the function in place. The
// default runs the viewer modally.
ShowReportFunction& showFunction() {
    static ShowReportFunction f = [](ReportViewer& v) { v.exec(); };
    return f;
}

// Each character not fit for a file name becomes one underscore: "Sales: Q1/Q2" gives "Sales_
// Q1_Q2.pdf". A blank caption gives "Report.pdf".
QString fileNameFor(const QString& caption) {
    QString n = caption.trimmed();
    static const QString bad = QStringLiteral("/\\:*?\"<>|\r\n\t");
    for (QChar& c : n)
        if (bad.contains(c))
            c = QLatin1Char('_');
    return (n.isEmpty() ? QStringLiteral("Report") : n) + QStringLiteral(".pdf");
}

} // namespace

// A db::Error carries its text as a QString; for other exceptions the bytes of what() are read in
// the local 8-bit encoding.
QString ErrorText(const std::exception& e) {
    if (const auto* d = dynamic_cast<const db::Error*>(&e))
        return d->description;
    return QString::fromLocal8Bit(e.what());
}

// A variable rather than a plain function, so it can be replaced; DefaultReportPaper also accepts
// it being empty. No default printer, or one without a valid page size, gives nullopt.
std::function<std::optional<QPageSize>()> DefaultPrinterPageSize = []() -> std::optional<QPageSize> {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull() || !info.defaultPageSize().isValid())
        return std::nullopt;
    return info.defaultPageSize();
};

// A valid printer size wins over the locale. Without one, a US locale gets Letter and the others
// A4.
QPageSize ReportPageSizeFor(const std::optional<QPageSize>& printerDefault, const QLocale& locale) {
    if (printerDefault && printerDefault->isValid())
        return *printerDefault;
    return QPageSize(locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4);
}

ReportPaper DefaultReportPaper(int orientation) {
    ReportPaper p;
    p.size = ReportPageSizeFor(DefaultPrinterPageSize ? DefaultPrinterPageSize() : std::nullopt, QLocale());
    // Only 2 means landscape here; any other value, including an unset one, gives portrait.
    p.orientation = orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait;
    return p;
}

// Hands back the previous function so that the caller can restore it later. Passing an empty
// function brings back the modal default, so showFunction() is never left without a target.
ShowReportFunction SetShowReportFunction(ShowReportFunction show) {
    RegisterReportViewer();
    ShowReportFunction old = std::move(showFunction());
    showFunction() = show ? std::move(show) : [](ReportViewer& v) { v.exec(); };
    return old;
}

void ShowReportViewer(ReportViewer& viewer) {
    showFunction()(viewer);
}

// The viewer lives on the stack, so with the default show function this call returns only after
// the window has closed.
void ShowDataReportInViewer(DataReport& report) {
    auto layout = std::make_shared<const ReportLayout>(
        Paginate(report.design, report.data(), DefaultReportPaper(report.design.Orientation)));
    ReportViewer viewer(layout);
    viewer.setWindowTitle(report.Caption);
    // Width and Height are in twips, at 15 to the pixel. If just one is given, the other is taken
    // from the window's present size: 800 pixels become 12000 twips, which setSizeTwips turns back
    // into 800.
    if (report.Width > 0 || report.Height > 0)
        viewer.setSizeTwips(report.Width > 0 ? report.Width : viewer.width() * 15.0,
                            report.Height > 0 ? report.Height : viewer.height() * 15.0);
    // The callback is stored in the report, so it holds a QPointer and does nothing if the viewer
    // has gone.
    const QPointer<ReportViewer> shown(&viewer);
    report.setCloseWindow([shown] {
        if (shown)
            shown->reject();
    });
    // Takes the callback out again on the way out, even after an exception. Declared after the
    // viewer, it runs before the viewer is destroyed.
    const auto forget = qScopeGuard([&] { report.setCloseWindow({}); });
    ShowReportViewer(viewer);
}

void RegisterReportViewer() {
    SetShowDataReportFunction(ShowDataReportInViewer);
}

void UnloadAllReportViewers() {
    // Works on a copy, because a viewer destroyed during the loop erases itself from the real list
    // and would upset the iteration.
    const std::vector<QPointer<ReportViewer>> open = openViewers();
    for (const QPointer<ReportViewer>& v : open)
        if (v)
            v->reject();
}

// ---------------------------------------------------------------------------------------------------------------

// The page in view, on grey, painted alone whatever the number of pages.
class ReportPageWidget : public QWidget {
public:
    explicit ReportPageWidget(ReportViewer* viewer) : QWidget(nullptr), viewer_(viewer) {
        setObjectName(QStringLiteral("picPage"));
        setAutoFillBackground(false);
    }
    // There are 1440 twips to the inch. Letter paper is 12240 twips wide, which at 96 dpi and
    // factor 1 makes 12240 * 96 / 1440 = 816 pixels. The two directions use their own dpi.
    QSizeF paperPixels(double factor) const {
        const QSizeF tw = viewer_->layout().paperTwips();
        return QSizeF(tw.width() * logicalDpiX() * factor / 1440.0, tw.height() * logicalDpiY() * factor / 1440.0);
    }
    void setFactor(double factor) {
        factor_ = factor;
        const QSizeF px = paperPixels(factor);
        // Rounded up so that no part of a pixel is cut off, plus the grey margin on both sides: a
        // paper 816 pixels wide needs a widget of 840.
        setFixedSize(int(std::ceil(px.width())) + 2 * kPaperMargin, int(std::ceil(px.height())) + 2 * kPaperMargin);
        update();
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setClipRect(e->rect());
        p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        const QSizeF px = paperPixels(factor_);
        const QRectF paper(kPaperMargin, kPaperMargin, px.width(), px.height());
        p.fillRect(paper.translated(3, 3), QColor(0x40, 0x40, 0x40));
        p.fillRect(paper, Qt::white);
        // Zoom is passed on as a higher or lower resolution, not as a painter scale. It uses the
        // same dpi and factor as paperPixels, which keeps the drawing in step with the white paper
        // beneath it.
        QtReportSink sink(p, logicalDpiX() * factor_, logicalDpiY() * factor_, paper.topLeft());
        try {
            RenderPage(viewer_->layout(), viewer_->currentPage(), sink);
        } catch (const std::exception& e) {
            // The rows come from the database as the page is drawn: a failure is told once, after the painting.
            sink.endPage();
            viewer_->pageFailed(viewer_->currentPage(), ErrorText(e));
        }
    }

private:
    ReportViewer* viewer_;
    double factor_ = 1.0;
};

// The order matters: buildWindow reads the page count from layout_, and the sizing and setPage
// below need the widgets it creates.
ReportViewer::ReportViewer(std::shared_ptr<const ReportLayout> layout) : QDialog(nullptr), layout_(std::move(layout)) {
    InstallReportFonts();
    setObjectName(QStringLiteral("ReportViewer"));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    // Viewers may live on the stack, as in ShowDataReportInViewer, so Qt must not delete them on
    // closing.
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildWindow();
    openViewers().push_back(this);

    // A size that shows a whole page width on most screens; the report screens set their own.
    const QRect avail = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 1024);
    const QSizeF page = pageWidget_->paperPixels(1.0);
    // The width is the paper at factor 1 plus 80 pixels, but at most nine tenths of the screen:
    // Letter at 96 dpi asks for 896, within the 1152 allowed on a screen 1280 wide.
    resize(std::min(int(page.width()) + 80, avail.width() * 9 / 10), avail.height() * 85 / 100);
    setPage(1);
}

ReportViewer::~ReportViewer() {
    auto& list = openViewers();
    // The QPointer to this viewer is not yet null while this body runs, so the address is compared
    // too. Entries that are already null go at the same time.
    std::erase_if(list, [this](const QPointer<ReportViewer>& v) { return !v || v.data() == this; });
}

int ReportViewer::pageCount() const {
    return layout_->pageCount();
}

void ReportViewer::buildWindow() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    toolbar_ = new QWidget(this);
    toolbar_->setObjectName(QStringLiteral("picToolbar"));
    auto* bar = new QHBoxLayout(toolbar_);
    bar->setContentsMargins(6, 4, 6, 4);
    // Each call also adds its button to the bar, so the order of the calls is the order from left
    // to right.
    auto tool = [&](const char* name, QStyle::StandardPixmap icon, const QString& tip) {
        auto* b = new QToolButton(toolbar_);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(tip);
        b->setAutoRaise(true);
        bar->addWidget(b);
        return b;
    };
    cmdFirst_ = tool("cmdFirst", QStyle::SP_MediaSkipBackward, Translate(900, QStringLiteral("First page")));
    cmdPrevious_ = tool("cmdPrevious", QStyle::SP_MediaSeekBackward, Translate(901, QStringLiteral("Previous page")));
    auto* lblPage = new QLabel(Translate(904, QStringLiteral("Page")), toolbar_);
    lblPage->setObjectName(QStringLiteral("lblPage"));
    bar->addWidget(lblPage);
    txtPage_ = new QSpinBox(toolbar_);
    txtPage_->setObjectName(QStringLiteral("txtPage"));
    // Keeps the range valid for a report without pages, matching the lower bound setPage uses.
    txtPage_->setRange(1, std::max(1, pageCount()));
    // With tracking off, a typed number takes effect on Enter or on leaving the box. Otherwise
    // typing 12 would go to page 1 on the way.
    txtPage_->setKeyboardTracking(false);
    txtPage_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    txtPage_->setAlignment(Qt::AlignRight);
    txtPage_->setMinimumWidth(fontMetrics().horizontalAdvance(QString::number(pageCount())) + 24);
    bar->addWidget(txtPage_);
    lblPageCount_ = new QLabel(Translate(905, QStringLiteral("of %1")).arg(pageCount()), toolbar_);
    lblPageCount_->setObjectName(QStringLiteral("lblPageCount"));
    bar->addWidget(lblPageCount_);
    cmdNext_ = tool("cmdNext", QStyle::SP_MediaSeekForward, Translate(902, QStringLiteral("Next page")));
    cmdLast_ = tool("cmdLast", QStyle::SP_MediaSkipForward, Translate(903, QStringLiteral("Last page")));
    bar->addSpacing(12);

    auto* lblZoom = new QLabel(Translate(906, QStringLiteral("Zoom")), toolbar_);
    lblZoom->setObjectName(QStringLiteral("lblZoom"));
    bar->addWidget(lblZoom);
    cboZoom_ = new QComboBox(toolbar_);
    cboZoom_->setObjectName(QStringLiteral("cboZoom"));
    // The entries must stay in the order of the Zoom values, because the index is cast to Zoom and
    // also picks the factor in updateZoom: index 2 is 50 % and index 7 is 200 %.
    cboZoom_->addItem(Translate(907, QStringLiteral("Page width")));
    cboZoom_->addItem(Translate(908, QStringLiteral("Whole page")));
    for (int pct : {50, 75, 100, 125, 150, 200})
        cboZoom_->addItem(QLocale().toString(pct) + QStringLiteral(" %"));
    bar->addWidget(cboZoom_);
    bar->addStretch(1);

    cmdPrint_ = new QPushButton(Translate(909, QStringLiteral("Print...")), toolbar_);
    cmdPrint_->setObjectName(QStringLiteral("cmdPrint"));
    // Auto-default is off for all three push buttons, so Enter in the page box does not also press
    // one of them.
    cmdPrint_->setAutoDefault(false);
    bar->addWidget(cmdPrint_);
    cmdExport_ = new QPushButton(Translate(910, QStringLiteral("Export to PDF...")), toolbar_);
    cmdExport_->setObjectName(QStringLiteral("cmdExport"));
    cmdExport_->setAutoDefault(false);
    bar->addWidget(cmdExport_);
    cmdClose_ = new QPushButton(Translate(911, QStringLiteral("Close")), toolbar_);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));
    cmdClose_->setAutoDefault(false);
    bar->addWidget(cmdClose_);
    outer->addWidget(toolbar_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("scrPage"));
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    // The page widget fixes its own size in setFactor; a resizable one would be stretched by the
    // scroll area.
    scroll_->setWidgetResizable(false);
    pageWidget_ = new ReportPageWidget(this);
    scroll_->setWidget(pageWidget_);
    // The viewport, not the viewer, is watched because its size also changes when a scroll bar
    // comes or goes.
    scroll_->viewport()->installEventFilter(this);
    outer->addWidget(scroll_, 1);

    connect(cmdFirst_, &QToolButton::clicked, this, [this] { setPage(1); });
    // The page commands pass on their target unchecked, here and in the shortcuts below, since
    // setPage brings it into range.
    connect(cmdPrevious_, &QToolButton::clicked, this, [this] { setPage(page_ - 1); });
    connect(cmdNext_, &QToolButton::clicked, this, [this] { setPage(page_ + 1); });
    connect(cmdLast_, &QToolButton::clicked, this, [this] { setPage(pageCount()); });
    connect(txtPage_, &QSpinBox::valueChanged, this, [this](int p) { setPage(p); });
    connect(cboZoom_, &QComboBox::activated, this, [this](int i) { setZoom(Zoom(i)); });
    connect(cmdPrint_, &QPushButton::clicked, this, [this] { print(); });
    connect(cmdExport_, &QPushButton::clicked, this, [this] { exportToPdf(); });
    connect(cmdClose_, &QPushButton::clicked, this, [this] { reject(); });
    auto* next = new QShortcut(QKeySequence(Qt::Key_PageDown), this);
    connect(next, &QShortcut::activated, this, [this] { setPage(page_ + 1); });
    auto* prev = new QShortcut(QKeySequence(Qt::Key_PageUp), this);
    connect(prev, &QShortcut::activated, this, [this] { setPage(page_ - 1); });
}

void ReportViewer::pageFailed(int page, const QString& reason) {
    // A page that fails does so again at each repaint; remembering its number keeps one failure
    // from queuing a message per repaint.
    if (failedPage_ == page)
        return;
    failedPage_ = page;
    // pageFailed is called from paintEvent, where a message box would start an event loop in the
    // middle of painting. The zero timer waits until control is back in the main loop, and with
    // this as its context it is dropped if the viewer is destroyed first.
    QTimer::singleShot(0, this, [this, page, reason] {
        prompts().message(
            Translate(926, QStringLiteral("Page %1 of the report could not be read from the database:")).arg(page) +
                QLatin1Char('\n') + reason,
            Buttons::Ok, Icon::Critical);
    });
}

void ReportViewer::setPage(int page) {
    // Page 0 becomes 1 and a number past the end becomes the last page. With no pages at all the
    // result is 1.
    page_ = std::clamp(page, 1, std::max(1, pageCount()));
    // Moving to another page forgets the failure, so coming back to the bad page reports it again.
    // Staying on it keeps the message from repeating.
    if (page_ != failedPage_)
        failedPage_ = 0;
    updatePage();
}

void ReportViewer::updatePage() {
    {
        // Without the blocker, setValue would emit valueChanged and call setPage again from inside
        // its own update.
        const QSignalBlocker block(txtPage_);
        txtPage_->setValue(page_);
    }
    cmdFirst_->setEnabled(page_ > 1);
    cmdPrevious_->setEnabled(page_ > 1);
    cmdNext_->setEnabled(page_ < pageCount());
    cmdLast_->setEnabled(page_ < pageCount());
    // A new page is shown from its top; the horizontal position is left as it was.
    scroll_->verticalScrollBar()->setValue(0);
    pageWidget_->update();
}

void ReportViewer::setZoom(Zoom zoom) {
    zoom_ = zoom;
    {
        const QSignalBlocker block(cboZoom_);
        cboZoom_->setCurrentIndex(int(zoom));
    }
    updateZoom();
}

void ReportViewer::updateZoom() {
    // Indexed by Zoom. The first two entries are only fillers, as the fitting zooms compute their
    // factor in cases of their own.
    static const double percents[] = {0, 0, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
    const QSizeF page = pageWidget_->paperPixels(1.0);
    const QSize view = scroll_->viewport()->size();
    const int sb = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    switch (zoom_) {
    // A visible scroll bar is already left out of the viewport width, so its extent is subtracted
    // only while it is hidden. With a view of 856 pixels, a bar of 16 and a paper of 816, the
    // factor is (856 - 16 - 24) / 816 = 1.
    case PageWidth:
        // Leave room for the vertical scroll bar the taller page will bring.
        factor_ =
            (view.width() - (scroll_->verticalScrollBar()->isVisible() ? 0 : sb) - 2 * kPaperMargin) / page.width();
        break;
    case WholePage:
        // The smaller of the two ratios, so that the page fits in both directions.
        factor_ = std::min((view.width() - 2 * kPaperMargin) / page.width(),
                           (view.height() - 2 * kPaperMargin) / page.height());
        break;
    default:
        factor_ = percents[zoom_];
        break;
    }
    // A view narrower than the margins gives a negative factor, which ends up as 0.1 here.
    factor_ = std::clamp(factor_, 0.1, 4.0);
    pageWidget_->setFactor(factor_);
}

bool ReportViewer::eventFilter(QObject* watched, QEvent* e) {
    // The fitting zooms follow the room the page has.
    if (watched == scroll_->viewport() && e->type() == QEvent::Resize && (zoom_ == PageWidth || zoom_ == WholePage))
        updateZoom();
    return QDialog::eventFilter(watched, e);
}

void ReportViewer::setSizeTwips(double width, double height) {
    // At 15 twips to the pixel, 9000 twips give 600 pixels. Zero or very small sizes end at the
    // minimum of 200 by 150.
    resize(std::max(200, int(std::lround(width / 15.0))), std::max(150, int(std::lround(height / 15.0))));
}

// done counts the finished pages from 0 while the label names the one being worked on: done = 2 of
// 5 reads as page 3 of 5. Returns false once the user has cancelled, and the caller then has to
// clean up.
bool ReportViewer::stepProgress(QProgressDialog& progress, int done, int total, const QString& textFormat) {
    progress.setLabelText(textFormat.arg(std::min(done + 1, total)).arg(total));
    progress.setValue(done);
    // Keep the window painted; the toolbar is off meanwhile, and a zero timer may cancel in tests.
    QCoreApplication::processEvents();
    return !progress.wasCanceled();
}

void ReportViewer::print() {
    if (busy_)
        return;
    QPrinter printer(QPrinter::HighResolution);
    const int orientation = layout_->design().Orientation;
    // Any other value leaves the orientation at the printer's default.
    if (orientation == 1)
        printer.setPageOrientation(QPageLayout::Portrait);
    else if (orientation == 2)
        printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(windowTitle());
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, pageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(printer);
}

// Paginates again for the paper chosen in the print dialog, so the page numbers can differ from
// those in the viewer. Returns true only when all the selected pages have been drawn.
bool ReportViewer::printTo(QPrinter& printer) {
    if (busy_)
        return false;
    busy_ = true;
    toolbar_->setEnabled(false);
    // Restores the toolbar and the flag on each way out, including the early returns below.
    auto done = qScopeGuard([this] {
        toolbar_->setEnabled(true);
        busy_ = false;
    });
    // Puts the origin at the edge of the paper instead of the printable area, since the layout is
    // made for the whole sheet.
    printer.setFullPage(true);
    ReportPaper paper;
    paper.size = printer.pageLayout().pageSize();
    paper.orientation = printer.pageLayout().orientation();
    const ReportLayout layout = Paginate(layout_->design(), layout_->dataPtr(), paper);
    std::vector<int> pages;
    const QPageRanges ranges = printer.pageRanges();
    // An empty range means all pages. A range of 2-3 on a layout of five pages gives 2 and 3, and
    // numbers past the new last page simply match nothing.
    for (int p = 1; p <= layout.pageCount(); ++p)
        if (ranges.isEmpty() || ranges.contains(p))
            pages.push_back(p);

    QPainter painter;
    if (pages.empty() || !painter.begin(&printer)) {
        // An empty selection ends without a message; only a printer that could not be started is
        // reported.
        if (!pages.empty())
            prompts().message(
                Translate(918, QStringLiteral("The report could not be printed on %1."))
                    .arg(printer.printerName().isEmpty() ? printer.outputFileName() : printer.printerName()),
                Buttons::Ok, Icon::Critical);
        return false;
    }
    QProgressDialog progress(this);
    progress.setObjectName(QStringLiteral("progress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButtonText(Translate(914, QStringLiteral("Cancel")));
    progress.setRange(0, int(pages.size()));
    // The progress window stays away if the job is expected to take less than half a second.
    progress.setMinimumDuration(500);
    const QString text = Translate(912, QStringLiteral("Printing page %1 of %2..."));
    const double dpi = printer.resolution();
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!stepProgress(progress, int(i), int(pages.size()), text)) {
            printer.abort();
            painter.end();
            return false;
        }
        // begin() has already opened the first sheet, so a new one is asked for only between
        // pages. Doing it at i = 0 would put a blank sheet in front.
        if (i > 0)
            printer.newPage();
        QtReportSink sink(painter, dpi, dpi);
        try {
            RenderPage(layout, pages[i], sink);
        } catch (const std::exception& e) {
            // The sink is ended before the painter it draws with, and the message comes last so
            // that the job is not left open while it waits for an answer.
            sink.endPage();
            printer.abort();
            painter.end();
            prompts().message(
                Translate(926, QStringLiteral("Page %1 of the report could not be read from the database:"))
                        .arg(pages[i]) +
                    QLatin1Char('\n') + ErrorText(e),
                Buttons::Ok, Icon::Critical);
            return false;
        }
    }
    // Reaching the maximum makes QProgressDialog reset and hide itself.
    progress.setValue(int(pages.size()));
    painter.end();
    return true;
}

void ReportViewer::exportToPdf() {
    if (busy_)
        return;
    const QString start =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(fileNameFor(windowTitle()));
    std::optional<QString> path = prompts().saveFileName(Translate(915, QStringLiteral("Export to PDF")), start,
                                                         Translate(916, QStringLiteral("PDF files (*.pdf)")));
    // A cancelled dialog and a blank name both end the export without a message.
    if (!path || path->trimmed().isEmpty())
        return;
    QString p = *path;
    // Only a name with no suffix gets one: "sales" becomes "sales.pdf", while "sales.v2" stays as
    // typed.
    if (QFileInfo(p).suffix().isEmpty())
        p += QStringLiteral(".pdf");
    exportPdf(p);
}

bool ReportViewer::exportPdf(const QString& path) {
    if (busy_)
        return false;
    busy_ = true;
    toolbar_->setEnabled(false);
    auto done = qScopeGuard([this] {
        toolbar_->setEnabled(true);
        busy_ = false;
    });
    // Returns false itself, so a failing step can report and leave in one statement.
    auto fail = [&](const QString& reason) {
        prompts().message(Translate(917, QStringLiteral("The report could not be saved as %1:")).arg(path) +
                              QLatin1Char('\n') + reason,
                          Buttons::Ok, Icon::Critical);
        return false;
    };
    // QSaveFile writes to a temporary file and replaces the target only in commit(). Cancelling or
    // failing therefore leaves an existing file at this path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    {
        // This block ends the painter and the writer before commit() runs; the PDF is not complete
        // until they have finished writing to the file.
        QPdfWriter writer(&file);
        writer.setTitle(windowTitle());
        writer.setCreator(QStringLiteral("Tallyvane"));
        // Uses the viewer's own layout and paper, without paginating again as printTo does, so the
        // PDF has the same pages as the screen. The margins are zero because the layout covers the
        // whole sheet.
        writer.setPageLayout(QPageLayout(layout_->paper().size, layout_->paper().orientation, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            return fail(file.errorString());
        }
        QProgressDialog progress(this);
        progress.setObjectName(QStringLiteral("progress"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setCancelButtonText(Translate(914, QStringLiteral("Cancel")));
        progress.setRange(0, pageCount());
        progress.setMinimumDuration(500);
        const QString text = Translate(913, QStringLiteral("Exporting page %1 of %2..."));
        const double dpi = writer.resolution();
        for (int p = 1; p <= pageCount(); ++p) {
            // Pages count from 1 but progress from 0, hence p - 1.
            if (!stepProgress(progress, p - 1, pageCount(), text)) {
                // Ending the painter can still write to the file, so writing is cancelled after it
                // and the temporary file is discarded.
                painter.end();
                file.cancelWriting();
                return false;
            }
            if (p > 1)
                writer.newPage();
            QtReportSink sink(painter, dpi, dpi);
            try {
                RenderPage(*layout_, p, sink);
            } catch (const std::exception& e) {
                sink.endPage();
                painter.end();
                file.cancelWriting();
                return fail(Translate(926, QStringLiteral("Page %1 of the report could not be read from the database:"))
                                .arg(p) +
                            QLatin1Char('\n') + ErrorText(e));
            }
        }
        progress.setValue(pageCount());
        painter.end();
    }
    // Write errors met along the way, such as a full disk, also surface here, so the export counts
    // as done only if this succeeds.
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace tv
