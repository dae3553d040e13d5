// The schedule written by the maintenance screen, followed by the real spoolward: a compression due now with the
// backup switch on leaves plog.mdb-BU with the same jobs and moves the date on. Real waits, a few seconds.
#include "support/RealService.h"
#include "support/TestEnv.h"
#include "core/Database.h"
#include "core/PublicDec.h"
#include "core/ServiceControl.h"
#include "database/screen/frmCompactAndDelete.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QThread>
#include <gtest/gtest.h>

namespace tv {
namespace {

const QString kMachine = QStringLiteral("SPOOLTEST");

TEST(MaintenanceService, ADueCompressionWithBackupKeepsTheJobsAndMovesTheDateOn) {
    TestEnv env;
    ASSERT_TRUE(QFileInfo(QStringLiteral(TV_BIN_DIR "/spoolward")).isExecutable());
    ASSERT_TRUE(env.installDatabases());
    platform().clock = std::make_unique<RealClock>();
    const QDateTime now = QDateTime::currentDateTime();
    if (now.time() < QTime(0, 2))
        GTEST_SKIP() << "a minute ago was yesterday";
    DBFolder = env.dbFolder();
    MachineName = kMachine;
    EscapedMachineName = kMachine;
    QFile printers(env.root() + QStringLiteral("printers.txt"));
    ASSERT_TRUE(printers.open(QIODevice::WriteOnly));
    printers.close();
    RealService::setMachineString(env, QStringLiteral("Software\\Tallyvane\\Settings"), QStringLiteral("DBPath"),
                                  env.dbFolder());
    RealService service(env, QStringLiteral("Tallyvane"),
                        QStringLiteral("--machine %1 --printers-file \"%2\" --poll 0.1 --start-delay 0.1")
                            .arg(kMachine, printers.fileName()));
    OpenDatabase();
    ASSERT_TRUE(MainConnection->isOpen());
    MainConnection->execute(QStringLiteral("Insert into PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, "
                                           "PagesPrinted) values ('1', '2026-01-10 09:00:00', 'ann', 'Laser', 3), "
                                           "('2', '2026-01-11 09:00:00', 'bo', 'Laser', 5)"));
    StartBackendService(QStringLiteral("Tallyvane"));

    // Frequency 0 at a minute ago: due now. The screen asks whether to close the console; No.
    frmCompactAndDelete& f = Forms::get<frmCompactAndDelete>();
    f.Form_Activate();
    f.txtCompressFrequency->setText(QStringLiteral("0"));
    f.txtCompressTime->setText(now.addSecs(-60).time().toString(QStringLiteral("HH:mm:ss")));
    f.cboxCompressBackup->setChecked(true);
    env.prompts().expect(Answer::Yes).expect(Answer::No);
    f.cmdCompress_Click();
    const QString due = db::dateTimeToText(
        QDateTime(now.date(), QTime::fromString(now.addSecs(-60).time().toString(QStringLiteral("HH:mm:ss")),
                                                QStringLiteral("HH:mm:ss"))));
    auto compress = [] {
        db::Recordset rs =
            StatConnection->query(QStringLiteral("Select Compress from Services where MName = 'SPOOLTEST'"));
        return rs.eof() ? QString() : rs.getText(0);
    };
    ASSERT_EQ(compress(), due);

    QElapsedTimer t;
    t.start();
    while (compress() == due && t.elapsed() < 10000)
        QThread::msleep(100);
    // A frequency of 0 moves the date on by one day, as the service counts it.
    EXPECT_EQ(compress(), db::dateTimeToText(db::dateTimeFromText(due).addDays(1)));
    db::Connection backup;
    backup.open(DBFolder + QStringLiteral("plog.mdb-BU"), db::Mode::Unset);
    db::Recordset rs = backup.query(QStringLiteral("Select UID, PagesPrinted from PrintJobs order by UID"));
    QStringList jobs;
    for (; !rs.eof(); rs.moveNext())
        jobs << rs.getText(0) + QLatin1Char('|') + rs.getText(1);
    EXPECT_EQ(jobs, (QStringList{QStringLiteral("1|3"), QStringLiteral("2|5")}));
    Forms::unload(f);
}

} // namespace
} // namespace tv
