/*
 * Looks up a printer's bytes per page and estimates a job's pages from its size.
 */
#include "printers/PageCounts.h"

#include <cmath>
#include <cstdint>

namespace tv {

std::optional<int64_t> BytesPerPageOf(db::Connection& c, const QString& printer) {
    db::Command q(c, QStringLiteral("Select BytesPerPage from BPPA where trim(PrinterName) = trim(?) COLLATE NOCASE "
                                    "and BytesPerPage is not null limit 1"));
    q.bind(0, printer);
    db::Recordset rs = q.query();
    if (rs.eof())
        return std::nullopt;
    return rs.getInt64(0);
}

int64_t ApproximatePages(int64_t reportedPages, double sizeBytes, std::optional<double> bytesPerPage,
                         bool approximationOn) {
    if (reportedPages != 0)
        return reportedPages;
    if (!approximationOn || !bytesPerPage || !std::isfinite(sizeBytes) || !std::isfinite(*bytesPerPage))
        return 1;
    // nearbyint rounds a half to the even neighbour in the default rounding mode.
    const double size = std::nearbyint(sizeBytes);
    const double perPage = std::nearbyint(*bytesPerPage);
    // Tested after rounding, so 0.4 bytes per page has become 0 and cannot divide.
    if (perPage <= 0)
        return 1;
    // 200000 bytes at 65748 per page give 3.04, cut to 3.
    const double pages = std::trunc(size / perPage);
    if (pages < 1)
        return 1;
    // INT64_MAX is about 9.223e18; converting a double beyond it is undefined, so large quotients
    // stop here.
    return pages >= 9.2e18 ? INT64_MAX : int64_t(pages);
}

} // namespace tv
