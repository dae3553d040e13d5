#pragma once
// The instruction pop-up: a step-by-step explanation that another screen fills through InitializePopUp and shows
// beside the main window. A tool window owned by the main window (outside its screen area), never modal, one
// instance, resizable. Closing it while its box is cleared runs the statement the caller gave, so that the caller
// does not show it again.
#include "windows/Forms.h"

#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tv {

class frmPopUpInstr : public QWidget, public Form {
    Q_OBJECT
public:
    frmPopUpInstr();

    // Fills the pop-up without showing it ("FPU:1"): the window caption, the title, what the steps achieve, the
    // note on steps already done (empty: the note is hidden), the number of steps done (their ticks shown, their
    // texts white and names black), the step texts (elements 1 on; each non-empty one shows its step), the
    // closing text, the box's caption and the statement run on MainConnection when it is closed with the box
    // cleared. A step beyond the fourth, or more than three done, names controls that are not there: reported
    // once under "FPU:1", and everything else is still applied.
    void InitializePopUp(QString caption, QString title, QString whatStepsDo, QString stepsPreCompleted,
                         uint8_t completedSteps, QStringList stepTexts, QString otherThings, QString showAgainCaption,
                         QString onClearSql);

    // The statement run at the close while the box is cleared.
    QString OnClearSQL;

    QLabel* lblTitle;
    QLabel* lblWhatStepsDo;
    QLabel* lblStepsPreCompleted;
    // Steps 1 to 4 (element 0 unused); ticks for steps 1 to 3.
    std::array<QLabel*, 5> lblStepName{};
    std::array<QLabel*, 5> lblStep{};
    std::array<QLabel*, 4> ImageStep{};
    QLabel* lblOtherThings;
    QCheckBox* cboxShowAgain;
    QPushButton* cmdExitPopUp;

protected:
    void formLoad() override;
    void formUnload() override;
    void resizeEvent(QResizeEvent* e) override;
};

} // namespace tv
