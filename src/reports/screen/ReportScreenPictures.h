#pragma once
// The pictures of the report screen, drawn rather than shipped as files.
#include <QIcon>
#include <QPixmap>

namespace tv {

// A sheet of paper upright or on its side, with lines of text.
QPixmap OrientationPicture(bool landscape, int side);
// The outputs of the multiple-printer report: 0 a report on screen, 1 a CSV file, 2 an XML file.
QPixmap OutputPicture(int kind, int side);
// The Generate buttons' picture.
QIcon GenerateReportIcon();
// A calendar sheet, beside the date pickers.
QPixmap CalendarPicture(int side);

} // namespace tv
