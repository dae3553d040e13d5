#pragma once
// Paints one page of a laid-out report through a sink: the Qt sink draws on any QPainter device (a widget, a
// printer, a PDF writer, an image); the recording sink keeps what would be drawn, for tests.
#include "reports/kit/Paginator.h"

#include <QLineF>
#include <QLocale>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;
class QFont;

namespace tv {

class ReportSink {
public:
    virtual ~ReportSink() = default;
    virtual void beginPage(int page, QSizeF paperTwips) {
        (void)page;
        (void)paperTwips;
    }
    // Boxes and lines in twips from the paper's top-left corner.
    virtual void text(const ReportBand& band, const ReportControl& control, const QRectF& box, const QString& text,
                      const ReportFont& font) = 0;
    virtual void line(const ReportBand& band, const ReportControl& control, const QLineF& line) = 0;
    virtual void shape(const ReportBand& band, const ReportControl& control, const QRectF& box) = 0;
    virtual void endPage() {}
};

// Paints page (1 … pageCount) of the layout: every visible control of every band placed on it; labels with
// "%p" and "%P" replaced, text boxes with their values formatted in the locale.
void RenderPage(const ReportLayout& layout, int page, ReportSink& sink, const QLocale& locale = QLocale());

// Arial is drawn with Liberation Sans, which has its metrics. Safe to call again.
void InstallReportFonts();
// The Qt font of a report font in twips: a pixel size of point size × 20, for a painter scaled to twips.
QFont ReportQFont(const ReportFont& font);

class QtReportSink : public ReportSink {
public:
    // Draws at dpiX × dpiY device pixels per inch (twips × dpi / 1440) with the paper's corner at origin, in the
    // painter's current coordinates. Everything is clipped to the paper.
    QtReportSink(QPainter& painter, double dpiX, double dpiY, QPointF origin = QPointF());
    void beginPage(int page, QSizeF paperTwips) override;
    void text(const ReportBand& band, const ReportControl& control, const QRectF& box, const QString& text,
              const ReportFont& font) override;
    void line(const ReportBand& band, const ReportControl& control, const QLineF& line) override;
    void shape(const ReportBand& band, const ReportControl& control, const QRectF& box) override;
    void endPage() override;

private:
    QPainter& painter_;
    double dpiX_, dpiY_;
    QPointF origin_;
};

struct RecordedControl {
    int page = 0;
    QString band;
    QString control;
    QRectF box; // twips; a line's from its start over its extent
    QString text;
};

class RecordingSink : public ReportSink {
public:
    void beginPage(int page, QSizeF paperTwips) override;
    void text(const ReportBand& band, const ReportControl& control, const QRectF& box, const QString& text,
              const ReportFont& font) override;
    void line(const ReportBand& band, const ReportControl& control, const QLineF& line) override;
    void shape(const ReportBand& band, const ReportControl& control, const QRectF& box) override;

    std::vector<RecordedControl> items;

private:
    int page_ = 0;
};

// Every page of the layout through a recording sink.
std::vector<RecordedControl> RecordReport(const ReportLayout& layout, const QLocale& locale = QLocale());

} // namespace tv
