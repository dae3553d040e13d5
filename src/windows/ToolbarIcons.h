#pragma once
// The pictures of the main window's toolbar, drawn here so the program needs no image files.
#include <QIcon>

namespace tv::icons {

QIcon reports();  // a page with a bar chart
QIcon printers(); // a printer with a sheet coming out
QIcon groups();   // two people
QIcon database(); // a database drum squeezed by two arrows

} // namespace tv::icons
