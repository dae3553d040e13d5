#pragma once
// The wait of the first run for the monitoring service's completion signal, and the notice shown during the
// group synchronisation at start-up.
#include "windows/Forms.h"
#include "platform/ServiceManager.h"
#include <QWidget>
#include <cstdint>

class QLabel;

namespace tv {

// Progress of the service: from its state and, while it runs, the Shutdown value of this server's row.
namespace progress {
constexpr int32_t Completed = -1;
constexpr int32_t Starting = 0;
constexpr int32_t Initializing = 1;
constexpr int32_t UnknownValue = 10;
constexpr int32_t StartPending = -800; // also: the row could not be read
constexpr int32_t OtherState = -850;
constexpr int32_t Stopped = -900;
constexpr int32_t StopPending = -901;
constexpr int32_t Unreachable = -999;
} // namespace progress

class frmWaitingPreMainForm : public QWidget, public Form {
    Q_OBJECT
public:
    frmWaitingPreMainForm();

    // Shows the window modally and waits, a tick a second for at most 300, for the service to complete its
    // start; restarts it every 30 ticks while it is stopped. Returns -1 on completion, -999 when the service
    // cannot be reached, otherwise the last progress code. Closing the window ends the wait.
    int32_t FirstRunServiceChecking();

    // The progress code of a service state (the service's row is read only while it runs).
    static int32_t GetServiceProgressCode(ServiceState state);

    // One tick of the wait.
    void Timer1_Timer();

    static constexpr int MaxTicks = 300;
    static constexpr int RestartEvery = 30;

    int32_t ProgressCode = 0;
    int32_t TimerTicks = 0;
    bool ServiceHandle = false;
    int32_t QueryResult = 0;
    ServiceState CurrentState = ServiceState::Unknown;

    QLabel* lblInfo;
    QLabel* imgCoffeeCup;

protected:
    void formLoad() override;
};

} // namespace tv
