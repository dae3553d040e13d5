#pragma once
// Bytes per page: the per-printer figure from which the pages of a job that came without a page count are
// estimated, the default that new printers get, and the estimate itself.
#include "platform/Db.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace tv {

// The values a new server's StartUp row starts with.
inline constexpr int32_t DefaultBytesPerPageValue = 65748;
inline constexpr int32_t MaxBytesPerPage = 100000000;

// The printer's BytesPerPage from BPPA (names compared without surrounding blanks); nullopt when it has no row
// or the value is Null.
std::optional<int64_t> BytesPerPageOf(db::Connection& c, const QString& printer);

// The pages counted for a job. A reported count other than 0 stands. A count of 0 is estimated while the
// approximation is switched on: the size over the bytes per page (both rounded to whole numbers, a half to
// even; the quotient cut), at least 1; switched off, or without a usable figure, it is 1.
int64_t ApproximatePages(int64_t reportedPages, double sizeBytes, std::optional<double> bytesPerPage,
                         bool approximationOn);

} // namespace tv
