#pragma once
// The two welcome pop-ups that the report screen's welcome set-up shows beside the main window at a first start:
// frmPopUpWelcome when the first steps of a report have been done for the operator, frmPopUpUnWelcome when there
// was nothing to prepare. Tool windows owned by the main window (outside its screen area), never modal, one
// instance each, of a fixed size. Their box decides whether the welcome comes back at the next start; their flags
// switch the interface language at once.
#include "windows/Forms.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tv {

// The texts and controls the two pop-ups share; each pop-up is one of the two kinds.
class WelcomePopUp : public QWidget, public Form {
    Q_OBJECT
public:
    // Where Label5 names the support address in its texts (the language files carry it too).
    static const QString SupportMarker;

    QLabel* Label1;
    QLabel* Label2;
    QLabel *Label3, *lblStep1;
    QLabel *Label4, *lblStep2;
    QLabel *Label6, *lblStep3;
    QLabel *Label8, *Label9;
    // frmPopUpWelcome only: the note that steps 1 to 3 are done, and their ticks (element 0 unused).
    QLabel* Label10 = nullptr;
    std::array<QLabel*, 4> Image{};
    // frmPopUpUnWelcome only: whom to ask for help.
    QLabel* Label5 = nullptr;
    QLabel* lblOtherThings;
    QCheckBox* cboxShowWelcome;
    std::array<QLabel*, 6> imgFlags{};
    QPushButton* cmdExitPopUp;

    // A click on flag i: the interface in that language at once, and the choice kept for the next start.
    void imgFlags_Click(int index);

protected:
    enum class Kind { Welcome, UnWelcome };
    WelcomePopUp(Kind kind, const char* name);

    void formLoad() override;
    void formUnload() override;
    void formTranslated() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillSupportAddress();
    void translateWindows();

    Kind kind_;
};

class frmPopUpWelcome : public WelcomePopUp {
    Q_OBJECT
public:
    frmPopUpWelcome();
};

class frmPopUpUnWelcome : public WelcomePopUp {
    Q_OBJECT
public:
    frmPopUpUnWelcome();
};

} // namespace tv
