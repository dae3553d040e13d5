#pragma once
// The About box: the product's name and version, the maker's notice, where to get support, a link to the
// download page, and a small picture play.
#include "windows/Forms.h"

#include <QWidget>
#include <array>

class QLabel;
class QLineEdit;
class QTimer;

namespace tv {

class frmAbout : public QWidget, public Form {
    Q_OBJECT
public:
    frmAbout();

    QLineEdit* lblProgName;
    QLineEdit* lblCopyfight;
    QLabel* lblSupport;
    QLabel* lblDownload;
    std::array<QLabel*, 3> imgAbout{};
    std::array<QLabel*, 5> imgSaySomething{};
    std::array<QLabel*, 2> imgHearts{};
    QTimer* TimerOfLove;

    int SpeechCounter = 0;

    void imgAbout_Click(int index);
    void TimerOfLove_Timer();

protected:
    void formLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lblDownload_Click();
};

} // namespace tv
