#pragma once
// "Compress or Delete DB": deletes the print jobs of a range of whole days and hands the compression schedule to
// the monitoring service through this server's Services row. The compaction part and "Compress on Startup" of
// the design have no effect and stay hidden.
#include "windows/Forms.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QPushButton;
class QRadioButton;

namespace tv {

class DateBox;

class frmCompactAndDelete : public QWidget, public Form {
    Q_OBJECT
public:
    frmCompactAndDelete();

    QLabel* lblInstructions;
    QLabel* lblDeleting;
    QLabel* lblDeleteFrom;
    DateBox* dtpDeleteFrom;
    QLabel* lblDeleteTo;
    DateBox* dtpDeleteTo;
    QPushButton* cmdDeleteDatabases;
    QLabel* lblCompressing;
    QLabel* Label1;
    QLineEdit* txtCompressTime;
    QLabel* Label2;
    QLineEdit* txtCompressFrequency;
    QLabel* Label3;
    QCheckBox* cboxCompressBackup;
    QLabel* Label4;
    QLabel* lblNextCompressionSchedule;
    QPushButton* cmdCompress;
    QLabel* lblCompress;
    QCheckBox* cboxCompressOnStartup;
    QLabel* lblCompacting;
    QGroupBox* fraCompactionLevel;
    QGroupBox* fraCompactionOptions;
    QRadioButton* optDaily;
    QRadioButton* optWeekly;
    QRadioButton* OptMonthly;
    QLabel* lblCompactTo;
    DateBox* dtpCompactTo;
    QPushButton* cmdCompact;
    std::array<QLabel*, 7> Image{}; // Image[1] to Image[6]

    QString LastCompressTime;
    QString LastCompressFrequency;

    // The handlers.
    void Form_Activate();
    void cmdDeleteDatabases_Click();
    void txtCompressFrequency_Validate();
    void txtCompressTime_Validate();
    void cmdCompress_Click();

    // Rows per batch of the deletion (tests make it small).
    qint64 deleteBatch;

protected:
    void formLoad() override;
    void formUnload() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mdiSubWindowActivated(QMdiSubWindow* sub);
    bool checkFrequency();
    bool checkTime();
    QPointer<QMdiSubWindow> lastActive_;
    bool validating_ = false;
};

} // namespace tv
