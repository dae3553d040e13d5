// The printer screen's retrieval request answered by the real spoolward, first from a printers file, then from
// a print scheduler of the test's own. The console waits on the virtual clock; the service's real waits are kept
// to seconds.
#include "core/Database.h"
#include "core/PublicDec.h"
#include "core/ServiceControl.h"
#include "printers/screen/RegisterPrinters.h"
#include "printers/screen/frmPrinterManagement.h"
#include "startup/frmMainMenu.h"

#include "support/RealService.h"
#include "support/TestEnv.h"
#include "support/TestForms.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace tv {
namespace {

// The name the service is registered under and started by.
const QString kName = QStringLiteral("Tallyvane");
// The same machine name goes to the console, to the service's command line and into the Services
// lookup; the StartUp row inserted in start() spells it out again, so a change must be made in
// both places.
const QString kMachine = QStringLiteral("PRINTSRV");

// Tests call start() once, then request(), then wait in real time for the service to change its
// Services row, and lastly advance the virtual clock so that the grid reads the result.
class PrinterServiceTest : public EnvTest {
protected:
    void TearDown() override {
        CloseEveryForm();
        service.reset();
    }

    // The databases, the service registered with the options and started, and the screen in the main window.
    void start(const QString& options) {
        ASSERT_TRUE(QFileInfo(QStringLiteral(TV_BIN_DIR "/spoolward")).isExecutable());
        ASSERT_TRUE(env.installDatabases());
        DBFolder = env.dbFolder();
        MachineName = kMachine;
        // The service is a program of its own and cannot see the test's DBFolder, so the folder is
        // also stored as the machine setting DBPath.
        RealService::setMachineString(env, QStringLiteral("Software\\Tallyvane\\Settings"), QStringLiteral("DBPath"),
                                      env.dbFolder());
        // Both values go in through one arg call, so a percent sign inside the options is not
        // taken for a placeholder.
        service.emplace(env, kName,
                        QStringLiteral("--machine %1 --poll 0.1 --start-delay 0.1 %2").arg(kMachine, options));
        OpenDatabase();
        ASSERT_TRUE(MainConnection && MainConnection->isOpen());
        MainConnection->execute(QStringLiteral("Insert into StartUp (MName, StopPending) values ('PRINTSRV', '0')"));
        // Collected by the service, without the daily retrieval that would also run at its start.
        StatConnection->execute(QStringLiteral("Update Services set RefreshPrinters=8"));
        // The console's own copy of the flags is kept equal to the value just written to the
        // table.
        RefreshPrintersFlags = 8;
        // Started as the console starts it; the console's own handshake would wait on the virtual clock.
        ASSERT_EQ(service->manager().start(kName, MonitorServiceArguments()), SVC_OK);
        // Shutdown reads -1 once the start is complete. A missing or Null value converts to 0, so
        // the wait simply goes on.
        ASSERT_TRUE(waitFor([&] { return servicesValue(QStringLiteral("Shutdown")).toInt() == -1; }))
            << "the service's start never completed";
        RegisterPrinters();
        menu = &Forms::get<frmMainMenu>();
        menu->show();
        screen = &Forms::get<frmPrinterManagement>();
        menu->ShowChild(*screen);
        QCoreApplication::processEvents();
    }
    // Queries afresh on each call, so it sees what the service has written since. Without a row
    // the invalid QVariant converts to 0, which is none of the values the tests wait for (-1, 8
    // and 12).
    QVariant servicesValue(const QString& column) {
        db::Recordset rs =
            StatConnection->query(QStringLiteral("Select %1 from Services where MName='%2'").arg(column, kMachine));
        return rs.eof() ? QVariant() : rs.value(0);
    }
    // Leaves out row 0 and passes over rows whose column 1 is empty, so a grid without names gives
    // an empty list however many rows it has.
    QStringList gridPrinters() {
        QStringList out;
        for (int r = 1; r < screen->Rows(); ++r)
            if (!screen->TextMatrix(r, 1).isEmpty())
                out << screen->TextMatrix(r, 1);
        return out;
    }
    void request() {
        // The answer is queued before the click, because the prompt comes up inside the call.
        env.prompts().expect(Answer::Ok);
        screen->cmdRetrieveNewPrinters_Click();
        // The click adds 4 to the 8 set in start(), giving 12; the tests take the return to 8 as
        // the service's acknowledgement.
        ASSERT_EQ(servicesValue(QStringLiteral("RefreshPrinters")).toInt(), 12);
    }

    // Optional because it can be built only in start(), once the databases exist and the options
    // are known.
    std::optional<RealService> service;
    frmMainMenu* menu = nullptr;
    frmPrinterManagement* screen = nullptr;
};

TEST_F(PrinterServiceTest, ARequestAddsTheFilesPrintersAndTheGridListsThemAfterThirtySeconds) {
    const QString file = env.root() + QStringLiteral("printers.txt");
    {
        // The end of this block destroys f, which flushes and closes the file before the service
        // is started.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Laser 2\nO'Brien's\n");
    }
    start(QStringLiteral("--printers-file \"%1\"").arg(file));
    EXPECT_TRUE(gridPrinters().isEmpty());
    request();
    // PrintCost is read only after the acknowledgement, so the query does not run while the
    // request is still marked as open.
    ASSERT_TRUE(waitFor([&] { return servicesValue(QStringLiteral("RefreshPrinters")).toInt() == 8; }))
        << "the request was never acknowledged";
    db::Recordset rs = MainConnection->query(
        QStringLiteral("Select PrinterName, Monitored, ClrsAvail, POrder, PColor, PSize, PTray, PResolution from "
                       "PrintCost order by PrinterName"));
    QStringList rows;
    for (; !rs.eof(); rs.moveNext()) {
        QStringList cells;
        for (int i = 0; i < rs.fieldCount(); ++i)
            cells << rs.value(i).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    // One row for each name: Monitored -1, ClrsAvail 0, POrder 1, then -9 for colour, size and
    // tray, and 0 for the resolution.
    EXPECT_EQ(rows, (QStringList{"Laser 2|-1|0|1|-9|-9|-9|0", "O'Brien's|-1|0|1|-9|-9|-9|0"}));

    // The rows are already in the database, yet the grid stays empty at 29 seconds and fills at
    // 30, which pins the delay from both sides.
    env.clock().advance(29);
    EXPECT_TRUE(gridPrinters().isEmpty());
    env.clock().advance(1);
    EXPECT_EQ(gridPrinters(), (QStringList{"Laser 2", "O'Brien's"}));
}

TEST_F(PrinterServiceTest, AFailedListingLeavesTheRequestStandingAndTheGridUnchanged) {
    // The folder "missing" is never created, so the file cannot be opened.
    start(QStringLiteral("--printers-file \"%1\"").arg(env.root() + QStringLiteral("missing/printers.txt")));
    request();
    QThread::msleep(1500); // fifteen of the service's looks at its row
    EXPECT_EQ(servicesValue(QStringLiteral("RefreshPrinters")).toInt(), 12);
    env.clock().advance(30);
    EXPECT_TRUE(gridPrinters().isEmpty());
}

// A print scheduler of the test's own, in its temporary folder, on a local socket; stopped at the end.
class TestScheduler {
public:
    // The folder must end in a slash, since the file names are appended to it directly.
    explicit TestScheduler(const QString& folder) : dir_(folder) {}
    ~TestScheduler() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(2000);
            }
        }
    }
    QString socket() const { return dir_ + QStringLiteral("cups.sock"); }
    QString log() const {
        QFile f(dir_ + QStringLiteral("log/error_log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("(no log)");
    }
    // Empty on success, else what went wrong.
    QString start(const QString& cupsd) {
        // QFile creates no folders, so root has to exist before the two configuration files are
        // written.
        for (const char* sub : {"root", "spool", "cache", "state", "log", "tmp"})
            QDir().mkpath(dir_ + QLatin1String(sub));
        // The scheduler listens on the local socket alone and asks for no authentication, so
        // lpadmin can add a printer without a password.
        write(QStringLiteral("root/cupsd.conf"),
              QStringLiteral("Listen %1\nLogLevel warn\nDefaultAuthType None\nWebInterface No\nBrowsing No\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n"
                             "</Policy>\n")
                  .arg(socket()));
        // Spool, cache, state, temporary files and logs all go under the test's folder instead of
        // the system's; the single arg call fills every %1.
        write(QStringLiteral("root/cups-files.conf"),
              QStringLiteral("FileDevice Yes\nServerRoot %1root\nRequestRoot %1spool\nCacheDir %1cache\n"
                             "StateDir %1state\nTempDir %1tmp\nAccessLog %1log/access_log\nErrorLog %1log/error_log\n"
                             "PageLog %1log/page_log\n")
                  .arg(dir_));
        process_.setProgram(cupsd);
        // With -f the scheduler stays in the foreground. Otherwise it would detach, and process_
        // could neither report its state nor stop it.
        process_.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), dir_ + QStringLiteral("root/cupsd.conf"),
                               QStringLiteral("-s"), dir_ + QStringLiteral("root/cups-files.conf")});
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start();
        if (!process_.waitForStarted(5000))
            return QStringLiteral("cupsd did not start: ") + process_.errorString();
        // A started process is not yet a listening one, so this waits up to ten seconds for the
        // socket. An early exit also ends the wait, and the second test of the state tells it from
        // success.
        if (!waitFor([&] { return QFileInfo::exists(socket()) || process_.state() == QProcess::NotRunning; }, 10000) ||
            process_.state() == QProcess::NotRunning)
            return QStringLiteral("the scheduler did not come up:\n") + QString::fromUtf8(process_.readAll()) + log();
        return {};
    }

private:
    void write(const QString& name, const QString& text) {
        QFile f(dir_ + name);
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toUtf8());
    }
    QString dir_;
    QProcess process_;
};

TEST_F(PrinterServiceTest, ARequestFindsThePrintersOfTheScheduler) {
    // Given a list of folders, findExecutable searches only those and not PATH, which often lacks
    // sbin for ordinary users.
    const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"),
                                                         {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    const QString lpadmin = QStandardPaths::findExecutable(QStringLiteral("lpadmin"),
                                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    if (cupsd.isEmpty() || lpadmin.isEmpty())
        GTEST_SKIP() << "missing: " << (cupsd.isEmpty() ? "cupsd " : "") << (lpadmin.isEmpty() ? "lpadmin" : "");

    TestScheduler scheduler(env.root() + QStringLiteral("cups/"));
    const QString failed = scheduler.start(cupsd);
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    // The service started below inherits the server's name, and so does lpadmin.
    const QByteArray savedServer = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", scheduler.socket().toLocal8Bit());
    // Runs on every way out of the test, a failed ASSERT included. A null value means the variable
    // was not set before, so it is removed rather than set to empty.
    struct Restore {
        QByteArray value;
        ~Restore() {
            if (value.isNull())
                qunsetenv("CUPS_SERVER");
            else
                qputenv("CUPS_SERVER", value);
        }
    } restore{savedServer};

    QProcess add;
    add.setProcessChannelMode(QProcess::MergedChannels);
    // The -E must follow -p: there it enables the queue and lets it accept jobs, while before -p
    // it would ask for encryption. Output to the device is discarded.
    add.start(lpadmin, {QStringLiteral("-p"), QStringLiteral("TvTest1"), QStringLiteral("-E"), QStringLiteral("-v"),
                        QStringLiteral("file:///dev/null")});
    ASSERT_TRUE(add.waitForFinished(10000));
    ASSERT_EQ(add.exitCode(), 0) << add.readAll().toStdString() << scheduler.log().toStdString();

    // Without --printers-file the service takes its list from the scheduler named in CUPS_SERVER,
    // which therefore had to be set before this call.
    start(QString());
    request();
    ASSERT_TRUE(waitFor([&] { return servicesValue(QStringLiteral("RefreshPrinters")).toInt() == 8; }))
        << "the request was never acknowledged\n"
        << scheduler.log().toStdString();
    env.clock().advance(30);
    EXPECT_EQ(gridPrinters(), QStringList{"TvTest1"});
}

} // namespace
} // namespace tv
