// A run that ends in the middle of a step (a crash, a power cut) leaves the database as the step found it; the
// next start finishes the upgrade exactly as an uninterrupted run does, with nothing to report.
#include "upgrade_fixture.h"

#include <QDir>
#include <QProcess>

namespace tv::upgradetest {
namespace {

class CrashTest : public UpgradeTest {
protected:
    // The tables' definitions and every row of every table.
    static QStringList content(const QString& file) {
        QStringList out = signature(file);
        for (const QString& table : rows(file, QStringLiteral("Select name from sqlite_master where type = 'table'")))
            for (const QString& row : rows(file, QStringLiteral("Select * from [%1]").arg(table)))
                out << table + QStringLiteral(": ") + row;
        return out;
    }
    // An upgrade in this process on the plog.mdb of folder; returns what it showed.
    QStringList upgradeIn(const QString& folder) {
        MainConnection.reset();
        StatConnection.reset();
        DBFolder = folder;
        open();
        env.prompts().failOnUnexpected = false;
        env.prompts().clearRecords();
        env.eventLog().entries.clear();
        RunDatabaseUpgrades();
        MainConnection.reset();
        StatConnection.reset();
        QStringList shown = env.prompts().messageTexts();
        for (const auto& e : env.eventLog().entries)
            shown << e.text;
        return shown;
    }
    QString copyOf(const QString& name) {
        const QString folder = env.root() + name + QLatin1Char('/');
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const char* f : {"plog.mdb", "stat.mdb"})
            EXPECT_TRUE(QFile::copy(env.dbFolder() + QLatin1String(f), folder + QLatin1String(f)));
        return folder;
    }
};

TEST_F(CrashTest, EndingAfterAnyStatementOfTheStepsToFiveFourAndFiveFiveLeavesNothingHalfDone) {
    install(OldVersion::V53);
    MainConnection.reset();
    StatConnection.reset();
    const QString reference = copyOf(QStringLiteral("reference"));
    ASSERT_EQ(upgradeIn(reference), QStringList());
    const QStringList expected = content(reference + QStringLiteral("plog.mdb"));

    int k = 1;
    int cutInsideAStep = 0; // cuts that left a journal to roll back
    for (;; ++k) {
        SCOPED_TRACE(k);
        const QString folder = copyOf(QStringLiteral("crash"));
        QProcess crash;
        crash.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        crash.start(QStringLiteral(UPGRADE_CRASH_PROGRAM), {folder, QString::number(k)});
        ASSERT_TRUE(crash.waitForFinished(30000));
        ASSERT_EQ(crash.exitStatus(), QProcess::NormalExit);
        if (crash.exitCode() == 0)
            break; // k is past the last statement: the run finished
        ASSERT_EQ(crash.exitCode(), 3);
        cutInsideAStep += QFile::exists(folder + QStringLiteral("plog.mdb-journal"));
        EXPECT_EQ(upgradeIn(folder), QStringList());
        EXPECT_EQ(bag(content(folder + QStringLiteral("plog.mdb"))), bag(expected));
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("plog.mdb-journal")));
    }
    EXPECT_GT(k, 40); // both steps were cut at every one of their statements
    // A cut before a step's first change leaves no journal; most cuts came later.
    EXPECT_GT(cutInsideAStep, k / 2);
}

} // namespace
} // namespace tv::upgradetest
