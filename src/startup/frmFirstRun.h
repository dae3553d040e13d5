#pragma once
// The first-run notice: shown while the first-run set-up builds or connects the database, turned into the
// upgrade notice when an older database is joined, and closed by the start-up.
#include "windows/Forms.h"
#include <QWidget>

class QLabel;

namespace tv {

class frmFirstRun : public QWidget, public Form {
    Q_OBJECT
public:
    frmFirstRun();

    QLabel* lblFirstWait;
    QLabel* lblPrinterActivity;
    QLabel* Label1;
    QLabel* imgCoffeeBreak;
};

} // namespace tv
