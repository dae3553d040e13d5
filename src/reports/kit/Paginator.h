#pragma once
// Places every band of a report on its pages before anything is painted, so the page count is known on the
// first page. A layout keeps placements only (page, band, group or row, top), never pictures or values, a page's
// rows as one run, and the page headers and footers once for all pages: ten million rows make some two hundred
// thousand pages in a few megabytes.
#include "reports/kit/ReportData.h"
#include "reports/kit/ReportDesign.h"

#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>
#include <memory>
#include <vector>

namespace tv {

// The paper a report is laid out on.
struct ReportPaper {
    QPageSize size = QPageSize(QPageSize::Letter);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QSizeF twips() const; // width and height as oriented
};

struct ReportPlacement {
    uint32_t item;      // the group's index in its level for a group band, the row for a detail band, else 0
    uint16_t band;      // index into the design's bands
    uint16_t count = 1; // a run of a detail band: rows item … item + count - 1, each directly below the one before
    float top;          // twips from the paper's top edge (of the run's first row)
};

// The top of the run's i-th row.
inline float RunRowTop(float top, uint32_t i, double height) {
    return float(double(top) + double(i) * height);
}

// Where a text box's value comes from, resolved once per layout.
struct ReportBinding {
    enum Source : uint8_t { None, Row, Group } source = None;
    uint8_t level = 0; // the group's level for Group
    int16_t slot = -1;
};

class ReportLayout {
public:
    const ReportDesign& design() const { return design_; }
    const ReportData& data() const { return *data_; }
    const std::shared_ptr<const ReportData>& dataPtr() const { return data_; }
    const ReportPaper& paper() const { return paper_; }
    QSizeF paperTwips() const { return paperTwips_; }
    int pageCount() const { return int(pageStart_.size()); }
    // The placements of page 1 … pageCount(), in painting order, one per band and row (runs spread out).
    std::vector<ReportPlacement> page(int page) const;
    // The same with a run of rows as one placement, as kept.
    std::vector<ReportPlacement> pageRuns(int page) const;
    // The binding of a control (band, control index in the band).
    const ReportBinding& binding(int band, int control) const { return bindings_[size_t(band)][size_t(control)]; }

private:
    friend ReportLayout Paginate(const ReportDesign&, std::shared_ptr<const ReportData>, const ReportPaper&);
    ReportDesign design_;
    std::shared_ptr<const ReportData> data_;
    ReportPaper paper_;
    QSizeF paperTwips_;
    std::vector<ReportPlacement> placements_; // the pages' own bands, without their page headers and footers
    std::vector<uint32_t> pageStart_;
    std::vector<uint16_t> pageHeaders_, pageFooters_;
    uint32_t reportHeaderCount_ = 0; // page 1's report headers lead its placements, above the page headers
    double firstHeaderTop_ = 0, footerTop_ = 0;
    std::vector<std::vector<ReportBinding>> bindings_;
};

// Lays the report out: on the first page the report header, on every page the page header at the top margin
// and the page footer above the bottom margin; per group its header bands, its children (or its rows with the
// detail bands), then its footer bands; the report footer after everything. A band that does not fit the rest
// of the page starts the next one; a band taller than a whole page is placed alone and clipped. A group header
// keeps with what follows it: it starts the next page unless it fits on this one together with the headers of
// the groups it opens down to the first detail row (or with its footer when no row shows), so no heading ends a
// page on its own; a run taller than a page breaks as before. Hidden and zero-height bands take no room; a band
// that prints nothing (no visible control, or only empty labels) never starts a page: the next band that prints
// starts it, and at the report's end it is left out. Throws
// db::Error 3265 for a text box whose field the data lacks and for a group band whose level the data does not
// have.
ReportLayout Paginate(const ReportDesign& design, std::shared_ptr<const ReportData> data, const ReportPaper& paper);

} // namespace tv
