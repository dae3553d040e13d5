/*
 * Makes the first run wait for the monitoring service to report that its start is complete.
 * FirstRunServiceChecking finds the service, shows the window modally and calls Timer1_Timer once
 * a second; each tick turns the service's state and its Shutdown value into a progress code. A
 * tick ends the wait by unloading the window, which the loop checks before and after each pause.
 */
#include "startup/frmWaitingPreMainForm.h"
#include "core/Database.h"
#include "core/PublicDec.h"
#include "core/ServiceControl.h"
#include "core/Trace.h"
#include "platform/Platform.h"
#include "windows/StartupPictures.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>

namespace tv {

TV_REGISTER_FORM(frmWaitingPreMainForm);

namespace {

// Opening the service is retried for this long.
constexpr qint64 kOpenRetryMs = 5000;

// What the service wrote into Shutdown, read as a number: "-1", -1 and "-1.0" are all -1.
int32_t CodeOfShutdown(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return progress::UnknownValue;
    bool ok = false;
    // Text that is not a number gives UnknownValue, as does a number without a meaning here, such
    // as 2.
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok)
        return progress::UnknownValue;
    if (d == 1)
        return progress::Initializing;
    if (d == 0)
        return progress::Starting;
    if (d == -1)
        return progress::Completed;
    return progress::UnknownValue;
}

} // namespace

frmWaitingPreMainForm::frmWaitingPreMainForm()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Form(this) {
    setObjectName(QStringLiteral("frmWaitingPreMainForm"));
    setWindowTitle(QStringLiteral("Please Wait..."));
    setFixedSize(twipsToPixels(6000), twipsToPixels(1600));

    lblInfo = control(new QLabel(this), "lblInfo");
    lblInfo->setText(QStringLiteral("Waiting Information"));
    lblInfo->setTextFormat(Qt::PlainText);
    lblInfo->setWordWrap(true);
    lblInfo->setAlignment(Qt::AlignCenter);
    imgCoffeeCup = control(new QLabel(this), "imgCoffeeCup", ControlKind::Picture);
    imgCoffeeCup->setPixmap(CoffeeCupPicture(48));
    imgCoffeeCup->hide();

    auto* row = new QHBoxLayout(this);
    row->addWidget(imgCoffeeCup);
    row->addWidget(lblInfo, 1);
}

void frmWaitingPreMainForm::formLoad() {
    Trace t(QStringLiteral("-Wait"));
    t.run([&] { SetupForm(*this, 0); });
    t.run([&] {
        if (QScreen* s = QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    });
}

// A closed database, a missing row and a failed read all count as StartPending, so the wait goes
// on instead of failing while the service is still setting itself up.
int32_t frmWaitingPreMainForm::GetServiceProgressCode(ServiceState state) {
    switch (state) {
    case ServiceState::Stopped:
        return progress::Stopped;
    case ServiceState::StartPending:
        return progress::StartPending;
    case ServiceState::StopPending:
        return progress::StopPending;
    case ServiceState::Running:
        break;
    default:
        return progress::OtherState;
    }
    try {
        if (!StatConnection || !StatConnection->isOpen())
            return progress::StartPending;
        const std::optional<QVariant> shutdown = ReadServiceShutdown();
        return shutdown ? CodeOfShutdown(*shutdown) : progress::StartPending;
    } catch (const std::exception&) {
        return progress::StartPending;
    }
}

int32_t frmWaitingPreMainForm::FirstRunServiceChecking() {
    lblInfo->setText(QStringLiteral("First Run Sequence for Tallyvane Monitoring Background Service..."));
    imgCoffeeCup->show();

    ServiceManager* sm = platform().services.get();
    // The service may still be being registered; a short sleep between attempts keeps this from spinning.
    const qint64 opening = clock().elapsedMs();
    ServiceHandle = false;
    // Without a service manager the loop is skipped, ServiceHandle stays false and the result is
    // Unreachable.
    while (sm) {
        ServiceHandle = sm->isRegistered(kMonitorServiceName);
        if (ServiceHandle || clock().elapsedMs() - opening > kOpenRetryMs)
            break;
        clock().sleep(0.1);
    }
    ServiceState state = ServiceState::Unknown;
    if (!ServiceHandle || sm->query(kMonitorServiceName, state) != SVC_OK) {
        ProgressCode = progress::Unreachable;
        Forms::unload(*this);
        return progress::Unreachable;
    }
    CurrentState = state;
    ProgressCode = GetServiceProgressCode(state);

    // Modal: the other windows take no input while the console waits. The ticks run on the clock, one a
    // second, while the window's events keep being processed.
    setWindowModality(Qt::ApplicationModal);
    show();
    QPointer<frmWaitingPreMainForm> self(this);
    // Kept in a local because the window may be gone when the result is returned. A service that
    // has already completed still waits for the first tick, about a second, before the window
    // closes.
    int32_t result = ProgressCode;
    while (self && !isUnloaded()) {
        clock().pause(1.0);
        if (!self || isUnloaded())
            break;
        Timer1_Timer();
        if (self)
            result = ProgressCode;
    }
    return result;
}

void frmWaitingPreMainForm::Timer1_Timer() {
    if (isUnloaded())
        return;
    ++TimerTicks;
    // Tested before the query, so tick 300 only closes the window and at most 299 ticks look at
    // the service.
    if (TimerTicks >= MaxTicks) {
        Forms::unload(*this);
        return;
    }
    ServiceManager* sm = platform().services.get();
    ServiceState state = ServiceState::Unknown;
    QueryResult = sm && sm->query(kMonitorServiceName, state) == SVC_OK ? 1 : 0;
    // After a failed query ProgressCode keeps the last known value, and the next tick tries again.
    if (QueryResult != 1)
        return;
    CurrentState = state;
    ProgressCode = GetServiceProgressCode(state);
    if (ProgressCode == progress::Completed) {
        Forms::unload(*this);
        return;
    }
    // Restarts can fall on ticks 30, 60 and so on up to 270, nine at most, since tick 300 has
    // already returned above. A service that stops at tick 31 waits until tick 60.
    if (TimerTicks % RestartEvery == 0 && CurrentState == ServiceState::Stopped)
        StartBackendService(kMonitorServiceName);
}

} // namespace tv
