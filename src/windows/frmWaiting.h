#pragma once
// "Please Wait...": one line of text shown around long operations. The caller sets lblInfo, shows the window,
// and unloads it when the work is done.
#include "windows/Forms.h"
#include <QWidget>

class QLabel;

namespace tv {

class frmWaiting : public QWidget, public Form {
    Q_OBJECT
public:
    frmWaiting();

    QLabel* Image1;
    QLabel* lblInfo;

protected:
    void formLoad() override;
};

} // namespace tv
