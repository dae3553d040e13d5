/*
 * Draws one page of a finished layout by expanding its placements into single bands and handing
 * their visible controls to a sink, in twips from the paper's corner. Label captions get their
 * page numbers and text boxes their formatted values before the sink sees them, so a sink deals
 * only with final text and geometry. One sink scales a QPainter to twips and draws; the other
 * stores what it is given under the current page number. Calls must run beginPage, content,
 * endPage, because the painting sink saves the painter's state in the first and restores it in the
 * last.
 */
#include "reports/kit/ReportRenderer.h"

#include "reports/kit/ReportFormats.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <mutex>

namespace tv {

namespace {

// One pass from left to right: "Page %p of %P" on page 2 of 5 gives "Page 2 of 5". A '%' before
// anything else, or at the end, stays as it is; there is no escape, so "%%p" gives "%2".
QString pageText(const QString& caption, int page, int pages) {
    if (!caption.contains(QLatin1Char('%')))
        return caption;
    QString out;
    out.reserve(caption.size() + 8);
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('%') && i + 1 < caption.size()) {
            if (caption[i + 1] == QLatin1Char('p')) {
                out += QString::number(page);
                ++i;
                continue;
            }
            if (caption[i + 1] == QLatin1Char('P')) {
                out += QString::number(pages);
                ++i;
                continue;
            }
        }
        out += caption[i];
    }
    return out;
}

// item is a row number for a detail band and a node's index at the band's level for the others. A
// group value is found by climbing from that node to the binding's level: from a level 3 node, a
// level 1 binding takes two steps. The climb goes only outwards, so a binding deeper than the
// starting node is read from that node itself.
ReportValue boundValue(const ReportLayout& layout, const ReportBand& band, const ReportBinding& b, uint32_t item) {
    const ReportData& data = layout.data();
    if (b.source == ReportBinding::Row)
        return data.rowValueAt(item, b.slot);
    ReportNode node = band.Kind == BandKind::Detail ? data.groupOfRow(item) : data.node(band.Level, item);
    while (node.level() > b.level)
        node = node.parent();
    return data.nodeValueAt(node.level(), node.index(), b.slot);
}

} // namespace

void RenderPage(const ReportLayout& layout, int page, ReportSink& sink, const QLocale& locale) {
    const ReportDesign& design = layout.design();
    sink.beginPage(page, layout.paperTwips());
    for (const ReportPlacement& run : layout.pageRuns(page)) {
        const ReportBand& band = design.bands[run.band];
        for (uint32_t r = 0; r < run.count; ++r) {
            // A run stands for count consecutive items of one band. The top of each is worked out
            // from its index in the run, not by adding to the top before it.
            const ReportPlacement p{run.item + r, run.band, 1, RunRowTop(run.top, r, band.Height)};
            // i must stay the control's place in the design, as the binding is looked up by it;
            // hidden controls are therefore skipped here and not filtered out beforehand.
            for (size_t i = 0; i < band.controls.size(); ++i) {
                const ReportControl& c = band.controls[i];
                if (!c.Visible)
                    continue;
                // The left margin is added here but no top margin, so p.top must already count
                // from the paper's edge.
                const QRectF box(design.LeftMargin + c.Left, double(p.top) + c.Top, c.Width, c.Height);
                switch (c.Kind) {
                case ReportControlKind::Label:
                    sink.text(band, c, box, pageText(c.Caption, page, layout.pageCount()),
                              c.Font.value_or(design.Font));
                    break;
                case ReportControlKind::TextBox: {
                    const ReportBinding& b = layout.binding(p.band, int(i));
                    // An unbound text box still reaches the sink with empty text: the recording
                    // keeps an entry for it, while the Qt sink draws nothing.
                    const QString text = b.source == ReportBinding::None
                                             ? QString()
                                             : FormatReportValue(boundValue(layout, band, b, p.item), c.Format, locale);
                    sink.text(band, c, box, text, c.Font.value_or(design.Font));
                    break;
                }
                case ReportControlKind::Line:
                    sink.line(band, c, QLineF(box.topLeft(), box.topLeft() + QPointF(c.Width, c.Height)));
                    break;
                case ReportControlKind::Shape:
                    sink.shape(band, c, box);
                    break;
                }
            }
        }
    }
    sink.endPage();
}

void InstallReportFonts() {
    static std::once_flag once;
    // Each QtReportSink constructor comes through here; call_once keeps the registration to one
    // per process and makes concurrent callers wait until it is done.
    std::call_once(once, [] { QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans")); });
}

QFont ReportQFont(const ReportFont& font) {
    QFont f(font.family);
    // 8.25 points become 165 pixels. A point size would be scaled by the device's resolution on
    // top of the painter's own scale. The lower bound is there because Qt rejects a pixel size of
    // zero or less.
    f.setPixelSize(std::max(1, int(std::lround(font.pointSize * 20))));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    return f;
}

QtReportSink::QtReportSink(QPainter& painter, double dpiX, double dpiY, QPointF origin)
    : painter_(painter), dpiX_(dpiX), dpiY_(dpiY), origin_(origin) {
    InstallReportFonts();
}

void QtReportSink::beginPage(int, QSizeF paperTwips) {
    painter_.save();
    // Translating before scaling keeps the origin in the caller's units. At 96 dpi the scale then
    // maps 1440 twips to 96 of those units.
    painter_.translate(origin_);
    painter_.scale(dpiX_ / 1440.0, dpiY_ / 1440.0);
    // Intersecting keeps a clip the caller has already set, such as the exposed part of a widget.
    painter_.setClipRect(QRectF(QPointF(0, 0), paperTwips), Qt::IntersectClip);
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    painter_.setPen(Qt::black);
    painter_.setBrush(Qt::NoBrush);
}

void QtReportSink::endPage() {
    painter_.restore();
}

void QtReportSink::text(const ReportBand&, const ReportControl& c, const QRectF& box, const QString& text,
                        const ReportFont& font) {
    if (text.isEmpty() || box.width() <= 0 || box.height() <= 0)
        return;
    const QFont f = ReportQFont(font);
    painter_.setFont(f);
    // The font's pixel size is in twips, so these metrics can be compared with the box directly.
    const QFontMetricsF metrics(f);
    // A box with room for two lines wraps at words; a lone CR, like CR LF, breaks the line.
    const bool wrap = box.height() >= 2 * metrics.lineSpacing();
    // A formatted number is never cut: it is drawn whole, past its box if it must, so a wide total is not misread.
    const bool number = c.Kind == ReportControlKind::TextBox && !c.Format.isEmpty();
    QString t = text;
    if (t.contains(QLatin1Char('\r'))) {
        // The pair goes first; replacing lone CRs first would turn CR LF into two line breaks.
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    if (!wrap && !number && !t.contains(QLatin1Char('\n')) && metrics.horizontalAdvance(t) > box.width()) {
        // A one-line box shows the words that fit: the rest wraps out of sight below, as in a two-line box, rather
        // than a word cut in half ("9/1/2004 8:00:00 AM" in a date column shows the date).
        qsizetype cut = -1;
        // Each space is a possible cut, and the last one whose text before it fits wins. In
        // "9/1/2004 8:00:00 AM" the spaces are at 8 and 16; if only the date fits, cut is 8. When
        // even the first word is too wide, cut stays -1 and the clip below trims the text at the
        // box's edge.
        for (qsizetype i = t.indexOf(QLatin1Char(' ')); i > 0; i = t.indexOf(QLatin1Char(' '), i + 1)) {
            if (metrics.horizontalAdvance(t.left(i)) > box.width())
                break;
            cut = i;
        }
        if (cut > 0)
            t.truncate(cut);
    }
    int flags = Qt::AlignTop;
    switch (c.Alignment) {
    case ReportAlign::Left:
        flags |= Qt::AlignLeft;
        break;
    case ReportAlign::Center:
        flags |= Qt::AlignHCenter;
        break;
    case ReportAlign::Right:
        flags |= Qt::AlignRight;
        break;
    }
    if (wrap)
        flags |= Qt::TextWordWrap;
    if (number)
        flags |= Qt::TextDontClip;
    painter_.save();
    // A number is freed from its box sideways only; its height still limits it, and the
    // intersection keeps it on the paper. The save and restore around this stop the clip from
    // reaching the next control.
    painter_.setClipRect(number ? QRectF(-1e7, box.top(), 2e7, box.height()) : box, Qt::IntersectClip);
    painter_.drawText(box, flags, t);
    painter_.restore();
}

void QtReportSink::line(const ReportBand&, const ReportControl&, const QLineF& line) {
    // One pixel at 96 dpi, and never thinner than one device pixel.
    painter_.setPen(QPen(Qt::black, std::max(15.0, 1440.0 / std::min(dpiX_, dpiY_))));
    painter_.drawLine(line);
}

void QtReportSink::shape(const ReportBand&, const ReportControl&, const QRectF& box) {
    // At 600 dpi a device pixel is 2.4 twips, so the width stays 15; at 72 dpi it is 20, which
    // wins. With unequal resolutions the coarser axis decides.
    painter_.setPen(QPen(Qt::black, std::max(15.0, 1440.0 / std::min(dpiX_, dpiY_))));
    // Only the outline appears because beginPage set no brush. The pen is centred on the edge, so
    // half its width falls outside the box.
    painter_.drawRect(box);
}

void RecordingSink::beginPage(int page, QSizeF) {
    // Kept because the drawing calls that follow do not carry the page number.
    page_ = page;
}

void RecordingSink::text(const ReportBand& band, const ReportControl& c, const QRectF& box, const QString& text,
                         const ReportFont&) {
    items.push_back({page_, band.Name, c.Name, box, text});
}

void RecordingSink::line(const ReportBand& band, const ReportControl& c, const QLineF& line) {
    // The corners are the line's own ends, so a horizontal line is stored with height 0 and one
    // running left or up with a negative extent.
    items.push_back({page_, band.Name, c.Name, QRectF(line.p1(), line.p2()), QString()});
}

void RecordingSink::shape(const ReportBand& band, const ReportControl& c, const QRectF& box) {
    items.push_back({page_, band.Name, c.Name, box, QString()});
}

// Pages count from 1, and the items come out in drawing order; a layout without pages gives an
// empty list.
std::vector<RecordedControl> RecordReport(const ReportLayout& layout, const QLocale& locale) {
    RecordingSink sink;
    for (int p = 1; p <= layout.pageCount(); ++p)
        RenderPage(layout, p, sink, locale);
    // A member of a local is not moved by a plain return, so without std::move the whole list
    // would be copied.
    return std::move(sink.items);
}

} // namespace tv
