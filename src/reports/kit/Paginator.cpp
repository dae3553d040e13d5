#include "reports/kit/Paginator.h"

#include <algorithm>

namespace tv {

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

std::vector<ReportPlacement> ReportLayout::page(int page) const {
    std::vector<ReportPlacement> out;
    for (const ReportPlacement& p : pageRuns(page)) {
        const double height = design_.bands[p.band].Height;
        for (uint32_t i = 0; i < p.count; ++i)
            out.push_back({p.item + i, p.band, 1, RunRowTop(p.top, i, height)});
    }
    return out;
}

std::vector<ReportPlacement> ReportLayout::pageRuns(int page) const {
    std::vector<ReportPlacement> out;
    if (page < 1 || page > pageCount())
        return out;
    size_t at = pageStart_[size_t(page - 1)];
    const size_t end = page < pageCount() ? pageStart_[size_t(page)] : placements_.size();
    out.reserve(end - at + pageHeaders_.size() + pageFooters_.size() + 1);
    double top = design_.TopMargin;
    if (page == 1) {
        for (; at < reportHeaderCount_; ++at)
            out.push_back(placements_[at]);
        top = firstHeaderTop_;
    }
    for (uint16_t b : pageHeaders_) {
        out.push_back({0, b, 1, float(top)});
        top += design_.bands[b].Height;
    }
    out.insert(out.end(), placements_.begin() + std::ptrdiff_t(at), placements_.begin() + std::ptrdiff_t(end));
    top = footerTop_;
    for (uint16_t b : pageFooters_) {
        out.push_back({0, b, 1, float(top)});
        top += design_.bands[b].Height;
    }
    return out;
}

namespace {

class Placer {
public:
    Placer(std::vector<ReportPlacement>& placements, std::vector<uint32_t>& pageStart, const ReportDesign& design,
           QSizeF paper)
        : placements_(placements), pageStart_(pageStart), design_(design) {
        blank_.reserve(design.bands.size());
        for (size_t i = 0; i < design.bands.size(); ++i) {
            const ReportBand& b = design.bands[i];
            blank_.push_back(std::none_of(b.controls.begin(), b.controls.end(), [](const ReportControl& c) {
                return c.Visible && (c.Kind != ReportControlKind::Label || !c.Caption.isEmpty());
            }));
            if (!b.Visible || b.Height <= 0)
                continue;
            if (b.Kind == BandKind::PageHeader) {
                pageHeaders_.push_back(uint16_t(i));
            } else if (b.Kind == BandKind::PageFooter) {
                pageFooters_.push_back(uint16_t(i));
                pageFooterHeight_ += b.Height;
            }
        }
        bodyBottom_ = paper.height() - design.BottomMargin - pageFooterHeight_;
        double top = design.TopMargin;
        for (uint16_t b : pageHeaders_)
            top += design.bands[b].Height;
        pageBody_ = bodyBottom_ - top;
    }

    // The page headers and footers are the same on every page: the layout places them as it hands a page out,
    // and the pages keep only their own bands.
    void startFirstPage(const std::vector<uint16_t>& reportHeaders) {
        pageStart_.push_back(uint32_t(placements_.size()));
        cursor_ = design_.TopMargin;
        for (uint16_t b : reportHeaders)
            put(b, 0);
        firstHeaderTop_ = cursor_;
        skipPageHeaders();
        empty_ = true;
    }

    const std::vector<uint16_t>& pageHeaders() const { return pageHeaders_; }
    const std::vector<uint16_t>& pageFooters() const { return pageFooters_; }
    double firstHeaderTop() const { return firstHeaderTop_; }
    double footerTop() const { return bodyBottom_; }

    // keep: the height of the band together with what must stand on its page with it (a heading's first row);
    // the caller passes only runs that fit on a fresh page. A band that prints nothing and does not fit waits,
    // with any such bands after it, for the next band that prints: that one starts the page they would have
    // started, so the report never ends on a page of spacing alone.
    void place(uint16_t band, uint32_t item, double keep = 0) {
        if (blank_[band]) {
            if (!waiting_.empty() || (!empty_ && cursor_ + std::max(keep, design_.bands[band].Height) > bodyBottom_)) {
                waiting_.push_back({band, item, keep});
                return;
            }
        } else if (!waiting_.empty()) {
            for (const Waiting& w : waiting_)
                placeNow(w.band, w.item, w.keep);
            waiting_.clear();
        }
        placeNow(band, item, keep);
    }

    // The room below the page header on a page without the report header.
    double pageBody() const { return pageBody_; }

    // Blank bands still waiting at the report's end are left out.
    void finish() { waiting_.clear(); }

private:
    struct Waiting {
        uint16_t band;
        uint32_t item;
        double keep;
    };

    void placeNow(uint16_t band, uint32_t item, double keep) {
        const double need = std::max(keep, design_.bands[band].Height);
        if (!empty_ && cursor_ + need > bodyBottom_) {
            pageStart_.push_back(uint32_t(placements_.size()));
            cursor_ = design_.TopMargin;
            skipPageHeaders();
        }
        put(band, item);
        empty_ = false;
    }

    void skipPageHeaders() {
        for (uint16_t b : pageHeaders_)
            cursor_ += design_.bands[b].Height;
    }

    void put(uint16_t band, uint32_t item) {
        const double height = design_.bands[band].Height;
        const float top = float(cursor_);
        cursor_ += height;
        // A detail row directly below the one before on the same page joins its run.
        if (design_.bands[band].Kind == BandKind::Detail && placements_.size() > pageStart_.back()) {
            ReportPlacement& last = placements_.back();
            if (last.band == band && last.count < 0xFFFF && last.item + last.count == item &&
                RunRowTop(last.top, last.count, height) == top) {
                ++last.count;
                return;
            }
        }
        placements_.push_back({item, band, 1, top});
    }

    std::vector<ReportPlacement>& placements_;
    std::vector<uint32_t>& pageStart_;
    const ReportDesign& design_;
    std::vector<uint16_t> pageHeaders_, pageFooters_;
    std::vector<bool> blank_; // per band: no control that prints
    std::vector<Waiting> waiting_;
    double pageFooterHeight_ = 0;
    double firstHeaderTop_ = 0;
    double bodyBottom_ = 0;
    double pageBody_ = 0;
    double cursor_ = 0;
    bool empty_ = true;
};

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
    if (design.bands.size() > 0xFFFF)
        throw db::Error(db::E_OVERFLOW, QStringLiteral("Overflow (too many sections)."));

    // Bands by role, in design order; only those that take room are placed.
    std::vector<uint16_t> reportHeaders, reportFooters, details;
    std::vector<std::vector<uint16_t>> headers(size_t(levels) + 1), footers(size_t(levels) + 1);
    out.bindings_.resize(design.bands.size());
    for (size_t i = 0; i < design.bands.size(); ++i) {
        const ReportBand& b = design.bands[i];
        const bool group = b.Kind == BandKind::GroupHeader || b.Kind == BandKind::GroupFooter;
        if (group && (b.Level < 1 || b.Level > levels))
            throw ReportNoItem(QStringLiteral("group level"), b.Name + QStringLiteral(": %1").arg(b.Level));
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
        case BandKind::PageHeader:
        case BandKind::PageFooter:
            break;
        }
    }

    auto heightOf = [&](const std::vector<uint16_t>& bands, size_t from = 0) {
        double h = 0;
        for (size_t i = from; i < bands.size(); ++i)
            h += design.bands[bands[i]].Height;
        return h;
    };
    std::vector<double> headerHeight(size_t(levels) + 1), footerHeight(size_t(levels) + 1);
    for (int l = 1; l <= levels; ++l) {
        headerHeight[size_t(l)] = heightOf(headers[size_t(l)]);
        footerHeight[size_t(l)] = heightOf(footers[size_t(l)]);
    }
    const double detailHeight = heightOf(details);
    // What a group's headings must not be parted from, below its own header bands: the first headings of the
    // groups nested inside down to the deepest level, then the first row, or the footer of a group without rows
    // to show. Read from the tree's first children only, so the layout still walks the rows once.
    auto keptBelow = [&](ReportNode node) {
        double h = 0;
        while (node.level() < levels && node.childCount() > 0) {
            node = node.child(0);
            h += headerHeight[size_t(node.level())];
        }
        if (node.level() == levels && detailHeight > 0 && node.rowCount() > 0)
            return h + detailHeight;
        return h + footerHeight[size_t(node.level())];
    };

    Placer placer(out.placements_, out.pageStart_, design, out.paperTwips_);
    placer.startFirstPage(reportHeaders);
    // Depth first over the groups; the depth is the number of levels, a handful. keep is false along the first
    // children below a heading whose run is taller than a page: that run is placed band by band, as any band is.
    auto walk = [&](auto&& self, ReportNode node, bool keep) -> void {
        const int level = node.level();
        if (level > 0) {
            const std::vector<uint16_t>& own = headers[size_t(level)];
            const double below = keep && !own.empty() ? keptBelow(node) : 0;
            if (below + headerHeight[size_t(level)] > placer.pageBody())
                keep = false;
            for (size_t i = 0; i < own.size(); ++i)
                placer.place(own[i], node.index(), keep ? heightOf(own, i) + below : 0);
        }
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
                self(self, node.child(i), keep || i > 0);
        }
        if (level > 0)
            for (uint16_t b : footers[size_t(level)])
                placer.place(b, node.index());
    };
    walk(walk, d.root(), true);
    for (uint16_t b : reportFooters)
        placer.place(b, 0);
    placer.finish();
    out.pageHeaders_ = placer.pageHeaders();
    out.pageFooters_ = placer.pageFooters();
    out.firstHeaderTop_ = placer.firstHeaderTop();
    out.footerTop_ = placer.footerTop();
    out.reportHeaderCount_ = uint32_t(reportHeaders.size());
    return out;
}

} // namespace tv
