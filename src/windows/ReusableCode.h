#pragma once
// The small procedures of every screen that show a window (the others are in core/ReusableCode.h).
#include <QString>

class QWidget;

namespace tv {

// A folder picker opened on startFolder (a trailing separator is dropped); "" when cancelled.
QString BrowseForFolder(QWidget* owner, const QString& title, const QString& startFolder);

} // namespace tv
