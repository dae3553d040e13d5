/*
 * Turns a design and its data tree into a flat list of placements, each a band, an item number and
 * a height on the page, with the index at which each page starts. Paginate first sorts the bands
 * by role and binds their text boxes to slots in the data, then walks the groups depth first and
 * hands each band to Placer, which breaks the pages. Nothing is drawn or formatted here. The item
 * is a row index for a job line and a node index for a group band.
 */
#include "reports/engine/kit/Paginator.h"

namespace tv {

// A twip is 1/1440 inch or 1/20 point, so A4's 210 mm become 210 × 1440 / 25.4, about 11906. Units
// other than these three go by way of points. Landscape swaps the sides.
QSizeF ReportPaper::twips() const {
    const QSizeF def = size.definitionSize();
    double factor;
    switch (size.definitionUnits()) {
    case QPageSize::Millimeter:
        factor = 1440.0 / 25.4;
        break;
    case QPageSize::Inch:
        factor = 1440.0;
        break;
    case QPageSize::Point:
        factor = 20.0;
        break;
    default: {
        const QSizeF pt = size.size(QPageSize::Point);
        return orientation == QPageLayout::Landscape ? QSizeF(pt.height() * 20, pt.width() * 20) : pt * 20;
    }
    }
    const QSizeF tw(def.width() * factor, def.height() * factor);
    return orientation == QPageLayout::Landscape ? tw.transposed() : tw;
}

// Pages count from 1, and a number out of range gives an empty span. With page starts 0, 45 and 90
// and 100 placements, page 2 is 45 to 89 and page 3, the last, runs to the end of the list.
std::span<const ReportPlacement> ReportLayout::page(int page) const {
    if (page < 1 || page > pageCount())
        return {};
    const size_t begin = pageStart_[size_t(page - 1)];
    const size_t end = page < pageCount() ? pageStart_[size_t(page)] : placements_.size();
    return std::span<const ReportPlacement>(placements_.data() + begin, end - begin);
}

namespace {

class Placer {
public:
    Placer(std::vector<ReportPlacement>& placements, std::vector<uint32_t>& pageStart, const ReportDesign& design,
           QSizeF paper)
        : placements_(placements), pageStart_(pageStart), design_(design), paper_(paper) {
        for (size_t i = 0; i < design.bands.size(); ++i) {
            const ReportBand& b = design.bands[i];
            if (!b.Visible || b.Height <= 0)
                continue;
            if (b.Kind == BandKind::PageHeader) {
                pageHeaders_.push_back(uint16_t(i));
            } else if (b.Kind == BandKind::PageFooter) {
                pageFooters_.push_back(uint16_t(i));
                pageFooterHeight_ += b.Height;
            }
        }
        // The lowest point a body band may reach: paper 15840 high with a bottom margin of 720 and
        // a footer of 672 gives 14448.
        bodyBottom_ = paper.height() - design.BottomMargin - pageFooterHeight_;
    }

    void startFirstPage(const std::vector<uint16_t>& reportHeaders) {
        pageStart_.push_back(uint32_t(placements_.size()));
        cursor_ = design_.TopMargin;
        for (uint16_t b : reportHeaders)
            put(b, 0);
        for (uint16_t b : pageHeaders_)
            put(b, 0);
        empty_ = true;
    }

    void place(uint16_t band, uint32_t item) {
        const double h = design_.bands[band].Height;
        // At 14300 a band of 243 would end at 14543, past a limit of 14448, and so opens a new
        // page. A page that has only its headers takes the band whatever its height; otherwise a
        // band taller than the body would leave an empty page before it.
        if (!empty_ && cursor_ + h > bodyBottom_) {
            finishPage();
            pageStart_.push_back(uint32_t(placements_.size()));
            cursor_ = design_.TopMargin;
            for (uint16_t b : pageHeaders_)
                put(b, 0);
        }
        put(band, item);
        empty_ = false;
    }

    void finishPage() {
        // Footers stand at a fixed height from the paper's bottom, however little the page holds.
        double y = paper_.height() - design_.BottomMargin - pageFooterHeight_;
        for (uint16_t b : pageFooters_) {
            placements_.push_back({0, b, float(y)});
            y += design_.bands[b].Height;
        }
    }

private:
    void put(uint16_t band, uint32_t item) {
        placements_.push_back({item, band, float(cursor_)});
        cursor_ += design_.bands[band].Height;
    }

    std::vector<ReportPlacement>& placements_;
    std::vector<uint32_t>& pageStart_;
    const ReportDesign& design_;
    QSizeF paper_;
    std::vector<uint16_t> pageHeaders_, pageFooters_;
    double pageFooterHeight_ = 0;
    double bodyBottom_ = 0;
    double cursor_ = 0;
    bool empty_ = true;
};

// Finds where a text box gets its value. A job line looks in the row first, then in the groups
// from the innermost out; a group band starts at its own level, so a printer band can show
// GroupName from level 1. A bound text box in a page or report band has no level to search and
// throws.
ReportBinding bind(const ReportData& data, const ReportBand& band, const ReportControl& c) {
    ReportBinding b;
    if (c.Kind != ReportControlKind::TextBox || c.DataField.isEmpty())
        return b;
    int level = -1;
    if (band.Kind == BandKind::Detail) {
        const int slot = data.rowSlot(c.DataField);
        if (slot >= 0) {
            b.source = ReportBinding::Row;
            b.slot = int16_t(slot);
            return b;
        }
        level = data.levelCount();
    } else if (band.Kind == BandKind::GroupHeader || band.Kind == BandKind::GroupFooter) {
        level = band.Level;
    }
    for (; level >= 1; --level) {
        const int slot = data.nodeSlot(level, c.DataField);
        if (slot >= 0) {
            b.source = ReportBinding::Group;
            b.level = uint8_t(level);
            b.slot = int16_t(slot);
            return b;
        }
    }
    throw ReportNoItem(QStringLiteral("field"),
                       band.Name + QLatin1Char('.') + c.Name + QStringLiteral(": ") + c.DataField);
}

} // namespace

ReportLayout Paginate(const ReportDesign& design, std::shared_ptr<const ReportData> data, const ReportPaper& paper) {
    ReportLayout out;
    out.design_ = design;
    out.data_ = std::move(data);
    out.paper_ = paper;
    out.paperTwips_ = paper.twips();
    const ReportData& d = *out.data_;
    const int levels = d.levelCount();
    // Placements store the band's index in 16 bits.
    if (design.bands.size() > 0xFFFF)
        throw db::Error(db::E_OVERFLOW, QStringLiteral("Overflow (too many sections)."));

    // Bands by role, in design order; only those that take room are placed.
    std::vector<uint16_t> reportHeaders, reportFooters, details;
    // One more than the levels, so that Level, which starts at 1, is the index; entry 0 stays
    // empty.
    std::vector<std::vector<uint16_t>> headers(size_t(levels) + 1), footers(size_t(levels) + 1);
    out.bindings_.resize(design.bands.size());
    for (size_t i = 0; i < design.bands.size(); ++i) {
        const ReportBand& b = design.bands[i];
        const bool group = b.Kind == BandKind::GroupHeader || b.Kind == BandKind::GroupFooter;
        if (group && (b.Level < 1 || b.Level > levels))
            throw ReportNoItem(QStringLiteral("group level"), b.Name + QStringLiteral(": %1").arg(b.Level));
        // Done before hidden bands are skipped, so bindings_ matches the design band for band and
        // control for control; a field missing from the data throws even in a hidden band.
        for (const ReportControl& c : b.controls)
            out.bindings_[i].push_back(bind(d, b, c));
        if (!b.Visible || b.Height <= 0)
            continue;
        const uint16_t idx = uint16_t(i);
        switch (b.Kind) {
        case BandKind::ReportHeader:
            reportHeaders.push_back(idx);
            break;
        case BandKind::ReportFooter:
            reportFooters.push_back(idx);
            break;
        case BandKind::Detail:
            details.push_back(idx);
            break;
        case BandKind::GroupHeader:
            headers[size_t(b.Level)].push_back(idx);
            break;
        case BandKind::GroupFooter:
            footers[size_t(b.Level)].push_back(idx);
            break;
        // Placer collects these itself, as they repeat on each page.
        case BandKind::PageHeader:
        case BandKind::PageFooter:
            break;
        }
    }

    Placer placer(out.placements_, out.pageStart_, design, out.paperTwips_);
    placer.startFirstPage(reportHeaders);
    // Depth first over the groups; the depth is the number of levels, a handful.
    auto walk = [&](auto&& self, ReportNode node) -> void {
        const int level = node.level();
        if (level > 0)
            for (uint16_t b : headers[size_t(level)])
                placer.place(b, node.index());
        // Only the innermost groups hold rows to print. With no levels at all, the root is
        // innermost and its rows are placed directly.
        if (level == levels) {
            if (!details.empty()) {
                const uint32_t first = node.firstRow(), end = first + node.rowCount();
                for (uint32_t r = first; r < end; ++r)
                    for (uint16_t b : details)
                        placer.place(b, r);
            }
        } else {
            const uint32_t n = node.childCount();
            for (uint32_t i = 0; i < n; ++i)
                self(self, node.child(i));
        }
        if (level > 0)
            for (uint16_t b : footers[size_t(level)])
                placer.place(b, node.index());
    };
    walk(walk, d.root());
    for (uint16_t b : reportFooters)
        placer.place(b, 0);
    // place() closes a page only when it opens the next, so the last one gets its footer here.
    placer.finishPage();
    return out;
}

} // namespace tv
