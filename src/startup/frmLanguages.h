#pragma once
// The language choice: English or one of five machine-translated languages. A choice is stored for the next
// start and re-translates the main window at once.
#include "windows/Forms.h"

#include <QString>
#include <QWidget>
#include <array>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tv {

// The languages by index, the same order everywhere.
extern const std::array<const char*, 6> kLanguageNames;

class frmLanguages : public QWidget, public Form {
    Q_OBJECT
public:
    frmLanguages();

    QGroupBox* fraLanguages;
    std::array<QRadioButton*, 6> optLanguage{};
    std::array<QLabel*, 6> imgFlags{};
    QLabel* Label1;
    QPushButton* cmdLanguageSite;

    int SelectedLanguageIndex = 0;

    // The operator selected option i.
    void optLanguage_Click(int index);

protected:
    void formLoad() override;

private:
    void cmdLanguageSite_Click();
    void translateMainWindow();
};

} // namespace tv
