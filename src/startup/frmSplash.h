#pragma once
// The splash window, shown from the location check until the main window opens.
#include "windows/Forms.h"
#include <QWidget>

class QLabel;

namespace tv {

class frmSplash : public QWidget, public Form {
    Q_OBJECT
public:
    frmSplash();

    QLabel* Image1;

protected:
    void formLoad() override;
};

} // namespace tv
