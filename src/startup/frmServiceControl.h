#pragma once
// The service screen: the monitoring service's state (refined by its own start progress while it runs), the
// account it runs under, and buttons to start it, stop it and change its configuration.
#include "windows/Forms.h"
#include "platform/ServiceManager.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

namespace tv {

class frmServiceControl : public QWidget, public Form {
    Q_OBJECT
public:
    frmServiceControl();

    QTimer* Timer4Service;
    QGroupBox* fraServiceStatus;
    QGroupBox* fraServiceLabel;
    QLabel* lblServiceStatusStatic;
    QLabel* lblServiceStatus;
    QLabel* lblAccountNameStatus;
    QLabel* lblInsertAccountName;
    QPushButton* cmdStartService;
    QPushButton* cmdStopService;
    QPushButton* cmdServiceChange;
    QLabel* lblInfo;

    // When the screen opened or the service was last started from it (the clock's elapsed milliseconds); the
    // status reads "Checking" for 10 seconds after it.
    qint64 CheckingSince = 0;
    bool ServicesConsoleStarted = false;
    // Whether the service could be opened at load; the timer's queries go to it.
    bool ServiceOpened = false;
    ServiceState CurrentState = ServiceState::Unknown;
    // The service's start progress last read ("Running", "Initializing", "Starting"); shown again while
    // stat.mdb is locked by another connection. Empty until one read succeeded.
    QString LastProgress;

    // One tick of the status timer.
    void Timer4Service_Timer();
    QString GetServiceStatusText(ServiceState state);
    void GetServiceConfig();
    static QString TrimAtNul(const QString& text);

protected:
    void formLoad() override;

private:
    void cmdStartService_Click();
    void cmdStopService_Click();
    void cmdServiceChange_Click();
    // Opens the service, trying until it can be opened or the seconds have passed.
    bool openService(double seconds);
};

} // namespace tv
