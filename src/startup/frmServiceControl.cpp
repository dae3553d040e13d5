/*
 * Shows the state and account of the monitoring service, and starts it, stops it or opens the
 * Windows services console from three buttons. Loading looks for the service, reads its account
 * and then starts a one-second timer; if the service was found, a tick queries its state and turns
 * it into the label's text. CheckingSince links the parts: for some seconds after loading or a
 * start from here the label reads Checking, and the ticks keep the buttons disabled meanwhile.
 * Starting blocks the window while it waits; stopping lets events through, so the window may be
 * closed before it ends.
 */
#include "startup/frmServiceControl.h"

#include "core/Database.h"
#include "core/PublicDec.h"
#include "core/ReusableCode.h"
#include "core/ServiceControl.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "windows/frmWaiting.h"
#include "platform/Platform.h"
#include "startup/frmMainMenu.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tv {

TV_REGISTER_FORM(frmServiceControl);

namespace {

const QString kTitle = QStringLiteral("Tallyvane");
// More than a caption: the tick compares the label's text with this constant to decide whether the
// buttons may be used, so both places must use the same string.
const QString kChecking = QStringLiteral("Checking");
const QString kNoCommunication = QStringLiteral(" Error Communicating with Service");
// How long a tick's read of the service's progress waits for a lock held elsewhere: a fraction of the tick.
constexpr int kTickBusyTimeoutMs = 150;

// The advice appended to the messages about a start or stop that failed or took too long.
QString msg282() {
    return Translate(282, QStringLiteral("You might try stopping and restarting the service from the Control Panel "
                                         "Applet.  If you are unable to Stop and Start the Tallyvane Service from "
                                         "there you probably do not have permission to start and stop services.  You "
                                         "will need the appropriate permissions in order for the scheduled changes to "
                                         "take effect."));
}

void say(const QString& text) {
    prompts().message(text, Buttons::Ok, Icon::None, kTitle);
}

// Null where the platform provides no service manager, so callers test it before use. The platform
// object keeps ownership.
ServiceManager* manager() {
    return platform().services.get();
}

// The state, or nullopt when the query failed.
std::optional<ServiceState> queryState() {
    ServiceManager* sm = manager();
    ServiceState s = ServiceState::Unknown;
    // A failed query gives nullopt, so that callers can tell it from a service that was reached
    // but whose state is shown as Unknown.
    if (!sm || sm->query(kMonitorServiceName, s) != SVC_OK)
        return std::nullopt;
    return s;
}

} // namespace

// Only builds the controls. The service is first contacted in formLoad, which also starts the
// timer, so the captions set here for the state and the account are placeholders.
frmServiceControl::frmServiceControl() : QWidget(nullptr), Form(this) {
    setObjectName(QStringLiteral("frmServiceControl"));
    setWindowTitle(QStringLiteral("Tallyvane Service"));
    resize(twipsToPixels(8880), twipsToPixels(6000));

    Timer4Service = new QTimer(this);
    Timer4Service->setObjectName(QStringLiteral("Timer4Service"));
    Timer4Service->setInterval(1000);
    connect(Timer4Service, &QTimer::timeout, this, [this] { Timer4Service_Timer(); });

    fraServiceStatus = control(new QGroupBox(this), "fraServiceStatus");
    fraServiceLabel = control(new QGroupBox(QStringLiteral("Service Status"), fraServiceStatus), "fraServiceLabel");
    lblServiceStatusStatic = control(new QLabel(fraServiceLabel), "lblServiceStatusStatic");
    setCaption(lblServiceStatusStatic, QStringLiteral("Current Status of the Tallyvane Service is => "));
    lblServiceStatus = control(new QLabel(fraServiceLabel), "lblServiceStatus");
    setCaption(lblServiceStatus, QStringLiteral("Server Status"));
    QFont bold = lblServiceStatus->font();
    bold.setBold(true);
    lblServiceStatus->setFont(bold);
    lblAccountNameStatus = control(new QLabel(fraServiceLabel), "lblAccountNameStatus");
    setCaption(lblAccountNameStatus, QStringLiteral("Currently Using Account:"));
    lblInsertAccountName = control(new QLabel(fraServiceLabel), "lblInsertAccountName");
    setCaption(lblInsertAccountName, QStringLiteral("Insert Account Name"));
    lblInsertAccountName->setFont(bold);

    cmdStartService = control(new QPushButton(QStringLiteral("Start Service"), fraServiceStatus), "cmdStartService");
    cmdStopService = control(new QPushButton(QStringLiteral("Stop Service"), fraServiceStatus), "cmdStopService");
    cmdServiceChange = control(new QPushButton(QStringLiteral("Modify Service"), fraServiceStatus), "cmdServiceChange");
    // The buttons stay disabled until a tick finds the label showing something other than
    // Checking.
    for (QPushButton* b : {cmdStartService, cmdStopService, cmdServiceChange}) {
        b->setEnabled(false);
        b->setMinimumWidth(twipsToPixels(1800));
    }

    lblInfo = control(new QLabel(fraServiceStatus), "lblInfo");
    setCaption(lblInfo, QStringLiteral("From here you can check the status of the Tallyvane Monitoring Service, "
                                       "Start or Stop the Monitoring Engine, as well as manage it's configuration."));
    lblInfo->setWordWrap(true);

    auto* status = new QGridLayout(fraServiceLabel);
    status->addWidget(lblServiceStatusStatic, 0, 0);
    status->addWidget(lblServiceStatus, 0, 1);
    status->addWidget(lblAccountNameStatus, 1, 0);
    status->addWidget(lblInsertAccountName, 1, 1);
    status->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdStartService);
    buttons->addWidget(cmdStopService);
    buttons->addWidget(cmdServiceChange);
    buttons->addStretch();

    auto* inner = new QVBoxLayout(fraServiceStatus);
    inner->addWidget(fraServiceLabel);
    inner->addSpacing(twipsToPixels(240));
    inner->addLayout(buttons);
    inner->addSpacing(twipsToPixels(240));
    inner->addWidget(lblInfo);
    inner->addStretch();

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(fraServiceStatus);

    connect(cmdStartService, &QPushButton::clicked, this, [this] { cmdStartService_Click(); });
    connect(cmdStopService, &QPushButton::clicked, this, [this] { cmdStopService_Click(); });
    connect(cmdServiceChange, &QPushButton::clicked, this, [this] { cmdServiceChange_Click(); });
}

// The first attempt comes before the time is checked, so even 0 seconds tries once. With 1 second,
// attempts follow 0.1 seconds apart until one fails more than 1000 ms after the start. Being
// registered is all that counts here; the service need not be running.
bool frmServiceControl::openService(double seconds) {
    ServiceManager* sm = manager();
    if (!sm)
        return false;
    Clock& c = clock();
    const qint64 start = c.elapsedMs();
    for (;;) {
        if (sm->isRegistered(kMonitorServiceName))
            return true;
        if (c.elapsedMs() - start > qint64(seconds * 1000))
            return false;
        c.sleep(0.1);
    }
}

void frmServiceControl::formLoad() {
    SetupForm(*this, 0);
    // Set before the first call of GetServiceStatusText, which measures the checking period from
    // this moment.
    CheckingSince = clock().elapsedMs();
    ServicesConsoleStarted = false;
    ServiceOpened = openService(1);
    const auto state = ServiceOpened ? queryState() : std::nullopt;
    if (state) {
        CurrentState = *state;
        lblServiceStatus->setText(GetServiceStatusText(*state));
    } else {
        // This text differs from Checking, so the first tick enables the buttons even though the
        // service was not found. Start and stop look for the service again themselves and do not
        // depend on ServiceOpened.
        lblServiceStatus->setText(kNoCommunication);
    }
    GetServiceConfig();
    // Started last, so that no tick runs while the message box that GetServiceConfig may show is
    // open.
    Timer4Service->start();
}

QString frmServiceControl::GetServiceStatusText(ServiceState state) {
    // The division drops the fraction: at 10999 ms the result is 10 and the text is still
    // Checking, at 11000 ms it is 11 and the real state appears. The state passed in is ignored
    // until then.
    if ((clock().elapsedMs() - CheckingSince) / 1000 <= 10)
        return kChecking;
    // Each case but Running returns its text at once; only a running service goes on to have its
    // progress read from the database.
    switch (state) {
    case ServiceState::Stopped:
        return QStringLiteral("Stopped");
    case ServiceState::StartPending:
        return QStringLiteral("Start Pending");
    case ServiceState::StopPending:
        return QStringLiteral("Stop Pending");
    case ServiceState::Running:
        break;
    default:
        return QStringLiteral("Unknown");
    }
    // The service's own progress through its start. This runs every second: a failure shows here instead of
    // going to the error handler, which would end the program after eleven ticks.
    try {
        // Thrown to be caught below, so a closed database shows as "Running (progress unknown: The
        // status database is not open.)" and the ticks carry on.
        if (!StatConnection)
            throw db::Error(db::E_NOOBJECT, QStringLiteral("The status database is not open."));
        // A lock held elsewhere (a compression, an upgrade) must not freeze the window for the connection's
        // busy timeout: the read waits a fraction of the tick and the last known progress stays shown.
        const std::optional<QVariant> row = ReadServiceShutdown(kTickBusyTimeoutMs);
        if (!row)
            throw db::noCurrentRowError();
        const QVariant& v = *row;
        // The default for a null value and for numbers other than 1 and 0: a value of -1, for
        // instance, stays Running. LastProgress changes only after a row was read, so a failed
        // read leaves the earlier text for the locked case below.
        LastProgress = QStringLiteral("Running");
        if (v.isValid() && !v.isNull()) {
            const double shutdown = v.toDouble();
            if (shutdown == 1)
                LastProgress = QStringLiteral("Initializing");
            else if (shutdown == 0)
                LastProgress = QStringLiteral("Starting");
        }
        return LastProgress;
    } catch (const db::Error& e) {
        // Only a lock falls back on the last progress. Before the first successful read
        // LastProgress is empty, and a lock is then reported with its description like other
        // errors.
        if (IsLockedError(e) && !LastProgress.isEmpty())
            return LastProgress;
        return QStringLiteral("Running (progress unknown: ") + e.description + QStringLiteral(")");
    } catch (const std::exception& e) {
        return QStringLiteral("Running (progress unknown: ") + QString::fromUtf8(e.what()) + QStringLiteral(")");
    }
}

// Cuts the text at its first NUL character: "LocalSystem", NUL, "abc" becomes "LocalSystem". Text
// without a NUL comes back unchanged.
QString frmServiceControl::TrimAtNul(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

void frmServiceControl::GetServiceConfig() {
    ServiceManager* sm = manager();
    ServiceConfig config;
    // A missing service manager is reported through the same message as a failed query, with the
    // code SVC_DOES_NOT_EXIST. In both cases the account label keeps its text.
    const long rc = sm ? sm->queryConfig(kMonitorServiceName, config) : SVC_DOES_NOT_EXIST;
    if (rc != SVC_OK) {
        say(QStringLiteral("Error - ") + QString::number(rc));
        return;
    }
    lblInsertAccountName->setText(TrimAtNul(config.account));
}

// A failed query changes nothing: the last state and text stay until a later tick succeeds. If the
// service was not found at load, no tick queries it, and only the buttons are updated.
void frmServiceControl::Timer4Service_Timer() {
    if (ServiceOpened) {
        if (const auto state = queryState()) {
            CurrentState = *state;
            lblServiceStatus->setText(GetServiceStatusText(*state));
        }
    }
    // Read from the label after its update, so the buttons follow the text just shown. They are
    // disabled again when a start from this window begins a new checking period.
    const bool usable = lblServiceStatus->text() != kChecking;
    for (QPushButton* b : {cmdServiceChange, cmdStartService, cmdStopService})
        b->setEnabled(usable);
}

// Looks for the service for up to about 5 seconds, starts it unless it is already running, then
// waits up to about 10 seconds for the Running state. A return inside one of the lambdas leaves
// only that step, not the whole method.
void frmServiceControl::cmdStartService_Click() {
    Trace t(QStringLiteral("FSC:1"));
    ServiceManager* sm = manager();
    bool opened = false;
    t.run([&] { opened = openService(5); });
    bool running = false;
    t.run([&] {
        const auto state = opened ? queryState() : std::nullopt;
        running = state && *state == ServiceState::Running;
    });
    if (!running) {
        long rc = SVC_DOES_NOT_EXIST;
        t.run([&] {
            rc = opened && sm ? sm->start(kMonitorServiceName, MonitorServiceArguments()) : SVC_DOES_NOT_EXIST;
        });
        // A refused start returns from the method itself, so CheckingSince stays as it was and the
        // buttons remain usable for another attempt.
        if (rc != SVC_OK) {
            say(Translate(279, QStringLiteral("Error Starting")) + QStringLiteral(" Tallyvane ") +
                Translate(280, QStringLiteral("Service.")) + QStringLiteral("  ") + msg282());
            return;
        }
        // The window stays frozen while the service starts; the queries are spaced so as not to spin.
        t.run([&] {
            Clock& c = clock();
            const qint64 started = c.elapsedMs();
            for (;;) {
                // Failed queries and states such as StartPending just lead to another round; only
                // Running, Stopped or the time limit ends the loop.
                const auto state = queryState();
                if (state && *state == ServiceState::Running)
                    return;
                // Stopped again after a successful start: the process has ended, waiting changes nothing.
                if (state && *state == ServiceState::Stopped) {
                    say(QStringLiteral("Tallyvane ") + ServiceEndedAtStart() + QStringLiteral("  ") + msg282());
                    return;
                }
                if (c.elapsedMs() - started > 10000)
                    break;
                c.sleep(0.1);
            }
            say(QStringLiteral("Tallyvane ") + Translate(281, QStringLiteral("Service taking a while to restart.")) +
                QStringLiteral("  ") + msg282());
        });
    }
    // Reached when the service was already running, has started, has ended again or is still slow.
    // The next tick shows Checking and disables the buttons for about 11 seconds.
    CheckingSince = clock().elapsedMs();
}

// Shows the waiting window, asks the service to release its databases, sends the stop and waits up
// to about 10 seconds for the Stopped state. The pauses let events through, so this window can be
// unloaded during the call; self and isUnloaded are checked before it is touched again.
void frmServiceControl::cmdStopService_Click() {
    Trace t(QStringLiteral("FSC:2"));
    QPointer<frmServiceControl> self(this);
    ServiceManager* sm = manager();
    // Neither this window nor the menus may act while the stop waits.
    MainWindowDisabled mainDisabled;
    t.run([&] {
        frmWaiting& w = Forms::get<frmWaiting>();
        w.lblInfo->setText(Translate(287, QStringLiteral("Attempting to Stop the Tallyvane Service")) +
                           QStringLiteral("..."));
        w.show();
        setEnabled(false);
    });
    Pause(0.2f);
    // Unloaded meanwhile (the program is closing): nothing to stop for.
    if (!self || self->isUnloaded()) {
        Forms::unload<frmWaiting>();
        return;
    }

    t.run([&] {
        // Asks the service manager afresh instead of relying on ServiceOpened, which dates from
        // when the window was loaded.
        const auto state = sm && sm->isRegistered(kMonitorServiceName) ? queryState() : std::nullopt;
        if (!state) {
            say(Translate(285, QStringLiteral("Error communicating with the")) + QStringLiteral(" Tallyvane ") +
                Translate(286, QStringLiteral("Service.  Please go to the Control Panel - Services Applet and attempt "
                                              "stopping/starting service from there.")));
            return;
        }
        // A service in another state, such as Stopped or StopPending, is left alone without a
        // message.
        if (*state != ServiceState::Running)
            return;
        // The service releases the databases first; the stop goes ahead whether it answered or not.
        RequestServicesStop(MachineName);
        const long rc = sm ? sm->stop(kMonitorServiceName) : SVC_DOES_NOT_EXIST;
        // Not active: the process ended meanwhile (it died during the handshake), which is the stop asked for.
        if (rc == SVC_NOT_ACTIVE)
            return;
        if (rc != SVC_OK) {
            say(Translate(283, QStringLiteral("Error Stopping Tallyvane Service.")) + QStringLiteral("  ") + msg282());
            return;
        }
        Clock& c = clock();
        const qint64 sent = c.elapsedMs();
        bool stopped = false;
        // The pause comes between the query and the test, so the loop ends one pause after Stopped
        // was seen: if the third query sees it, after three pauses, about 0.6 seconds. A failed
        // query counts as not yet stopped.
        for (;;) {
            const auto now = queryState();
            stopped = now && *now == ServiceState::Stopped;
            Pause(0.2f);
            if (stopped || c.elapsedMs() - sent > 10000)
                break;
        }
        if (!stopped)
            say(Translate(284, QStringLiteral("Taking Long Time to stop")) + QStringLiteral(" Tallyvane ") +
                Translate(280, QStringLiteral("Service.")) + QStringLiteral("  ") + msg282());
    });

    // The returns above leave only their lambda, so the waiting window is removed here after a
    // message, a success or a timeout alike.
    t.run([&] { Forms::unload<frmWaiting>(); });
    if (self && !self->isUnloaded())
        setEnabled(true);
}

// Opens the services console by passing its file to mmc.exe; the changes themselves are made
// there, and nothing is read back here.
void frmServiceControl::cmdServiceChange_Click() {
    // Errors here are passed over; a console that cannot be started is covered by the message below.
    bool started = false;
    try {
        const QString windows = GetWindowsDir();
        const QString console = windows + QStringLiteral("/system32/services.msc");
        if (!windows.isEmpty() && QFileInfo::exists(console))
            if (Shell* shell = platform().shell.get())
                started = shell->startProgram(QStringLiteral("mmc.exe"), {console}, false);
        // No other services tool is started when the console is missing; the message below says so.
    } catch (const std::exception&) {
        // Passed over: the message below covers a console that did not start.
    }
    // Once a console has been started from this window, ServicesConsoleStarted suppresses the
    // message for later attempts; formLoad clears it.
    if (!started && !ServicesConsoleStarted)
        say(Translate(277, QStringLiteral("Unable to locate the Services Applet.")) + QStringLiteral("\r\n") +
            Translate(278, QStringLiteral("Please open your services applet through your operating system.")));
    else
        ServicesConsoleStarted = true;
}

} // namespace tv
