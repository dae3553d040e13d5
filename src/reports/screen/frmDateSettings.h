#pragma once
// The default date range dialog: the range that the report screen and the memorize pop-up start from. It has no
// buttons; however it closes (its close box, another screen opening, the main window closing) it saves the
// range to this server's StartUp row and to the settings in memory.
#include "reports/screen/RangeBoxes.h"
#include "windows/Forms.h"

#include <QWidget>
#include <array>
#include <vector>

class QGroupBox;
class QLabel;

namespace tv {

class frmDateSettings : public QWidget, public Form {
    Q_OBJECT
public:
    frmDateSettings();

    QLabel* lblInstructions;
    QGroupBox* Frame1;
    std::array<QLabel*, 3> imgDefaultDate{};
    RangeBoxes range;

protected:
    void formLoad() override;   // "FDS:1"
    void formUnload() override; // "FDS:2"
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    std::vector<QWidget*> tabOrder() const;
};

} // namespace tv
