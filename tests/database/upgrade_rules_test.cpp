// Which steps a run takes, and what it tells the operator, for the versions the StartUp rows name.
#include "upgrade_fixture.h"

#include "core/Translator.h"
#include "database/TableRebuild.h"

#include <QLocale>
#include <clocale>

namespace tv::upgradetest {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// What one run did, copied out by run() while the connections and fakes still hold it, so that a
// test can make further runs and compare the outcomes later.
struct Outcome {
    QString result;
    QStringList titles, texts;
    int stops = 0, starts = 0; // service-manager calls
    bool ended = false;
    bool reopened = false;       // the main connection is another object afterwards
    bool startRequested = false; // every server's service was asked to start through the Services table
    QString versions;            // the StartUp rows' Ver afterwards, sorted
};

// Tests here prepare plog.mdb first, with install(), installServers() or statements on a
// connection of their own, then call run() and compare the Outcome.
class RulesTest : public UpgradeTest {
protected:
    Outcome run() {
        // Unexpected prompts are collected instead of failing the test, because the tests compare
        // titles and texts themselves. The clearing lets one test call run() several times.
        env.prompts().failOnUnexpected = false;
        env.prompts().clearRecords();
        services->calls.clear();
        open();
        // Puts every server into the "not requested" state. Together with min(StartPending) below,
        // startRequested becomes true just when all rows were set to 1: one row left at 0 gives 0,
        // and an empty table gives "<null>".
        StatConnection->execute(QStringLiteral("Update Services Set StartPending = 0, StartAck = 1"));
        // Taken after open(), so a difference can come from the upgrade alone. The pointer is
        // compared later but not followed, as its object may be gone by then.
        const db::Connection* before = MainConnection.get();
        Outcome o;
        o.result = RunDatabaseUpgrades();
        for (const PromptRecord& r : env.prompts().records()) {
            o.titles << r.title;
            o.texts << r.text;
        }
        // count() matches whole entries, so "query Tallyvane" is not counted.
        o.stops = int(services->calls.count(QStringLiteral("stop Tallyvane")));
        o.starts = int(services->calls.count(QStringLiteral("start Tallyvane")));
        // This flag is read but not reset here; a test that makes several runs has to reset it
        // itself if it checks it.
        o.ended = env.programEnd().ended;
        o.reopened = MainConnection.get() != before;
        o.startRequested = stat(QStringLiteral("Select min(StartPending) from Services")) == QLatin1String("1");
        MainConnection.reset();
        // rows() throws when the query cannot be prepared, which some tests bring about on
        // purpose. The error text then stands in versions and the rest of the Outcome stays
        // usable.
        try {
            o.versions = rows(plog(), QStringLiteral("Select Ver from StartUp")).join(QLatin1Char(','));
        } catch (const db::Error& e) {
            o.versions = e.description; // no StartUp, or no Ver in it
        }
        return o;
    }
    // What an untouched run looks like: nothing stopped, reopened, requested or shown.
    static void expectQuiet(const Outcome& o) {
        // Neither result nor versions is looked at: a run may delete a row or take the step from
        // 5.7 to 5.72 and still count as quiet.
        EXPECT_EQ(o.stops, 0);
        EXPECT_EQ(o.starts, 0);
        EXPECT_FALSE(o.reopened);
        EXPECT_FALSE(o.startRequested);
        EXPECT_TRUE(o.texts.isEmpty()) << o.texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(o.ended);
    }
    // servers begins with its own line break, so the one added here leaves an empty line between
    // the sentence and the first server.
    QString msg300(const QString& servers) const {
        return QStringLiteral("Please upgrade each of your Tallyvane servers to the same version when pointing to the "
                              "same database location.") +
               kCrLf + servers;
    }
};

// Two rules in one: "5.72 " counts as 5.72 in spite of its trailing blank and is stored unchanged,
// and the TV5VHLMA row goes before versions are compared, as 5.7 beside 5.72 would otherwise bring
// up message 300.
TEST_F(RulesTest, EveryRowCurrentEndsAfterTheDemoRowIsDeleted) {
    installServers(
        {{QStringLiteral("PRINTSRV"), QStringLiteral("5.72 ")}, {QStringLiteral("TV5VHLMA"), QStringLiteral("5.7")}});
    const Outcome o = run();
    EXPECT_EQ(o.result, QString());
    EXPECT_EQ(o.versions, QStringLiteral("5.72 "));
    // Stronger than zero stops: the service manager was not even asked for a state.
    EXPECT_EQ(services->queries, 0);
    expectQuiet(o);
}

TEST_F(RulesTest, AtFiveSevenOnlyTheLastStepRunsOnTheSharedConnection) {
    install(OldVersion::V57);
    const Outcome o = run();
    EXPECT_EQ(o.result, QStringLiteral("5.7"));
    EXPECT_EQ(o.versions, QStringLiteral("5.72"));
    EXPECT_EQ(services->queries, 0);
    expectQuiet(o);
}

// The steps to 5.4, 5.5 and beyond share one stop and one start. The new connection object comes
// from changing to exclusive access and back, in contrast to the run from 5.7.
TEST_F(RulesTest, AtFiveThreeTheServiceStopsOnceForAllStepsAndEveryServiceIsAskedToStart) {
    install(OldVersion::V53);
    const Outcome o = run();
    EXPECT_EQ(o.result, QStringLiteral("5.3"));
    EXPECT_EQ(o.versions, QStringLiteral("5.72"));
    EXPECT_EQ(o.stops, 1);
    EXPECT_EQ(o.starts, 1);
    EXPECT_TRUE(o.reopened);
    EXPECT_TRUE(o.startRequested);
    EXPECT_TRUE(o.texts.isEmpty());
    EXPECT_EQ(services->service(QStringLiteral("Tallyvane")).state, ServiceState::Running);
}

// Versions are numbers: "5.72" is above "5.7", "5.8" above every threshold; rows that differ are listed.
TEST_F(RulesTest, ServersOfDifferentVersions) {
    // The result is not simply the lowest version: 5.8 beside 5.72 gives 5.8. Differing rows of
    // 5.7 and above get message 300 and the program goes on; a row below 5.7, such as 5.5, gets
    // 299 and ends it. A lone 5.8 is accepted silently.
    const struct {
        QList<std::pair<QString, QString>> rows;
        const char* result;
        int message; // 0 none, 299 or 300
    } cases[] = {
        {{{"PRINTSRV", "5.72"}, {"OTHER", "5.7"}}, "5.7", 300},
        {{{"PRINTSRV", "5.8"}, {"OTHER", "5.72"}}, "5.8", 300},
        {{{"PRINTSRV", "5.8"}}, "5.8", 0},
        {{{"PRINTSRV", "5.72"}, {"OTHER", "5.5"}}, "5.5", 299},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        // run() does not reset this flag, so a 299 case would make any case after it look ended.
        env.programEnd().ended = false;
        installServers(c.rows);
        const Outcome o = run();
        EXPECT_EQ(o.result, QLatin1String(c.result));
        EXPECT_EQ(o.stops, 0);
        QString servers;
        // The message lists the servers in the order of the rows, not sorted: "Server:PRINTSRV ->
        // Ver:5.72", then "Server:OTHER -> Ver:5.7".
        for (const auto& [name, ver] : c.rows)
            servers += kCrLf + QStringLiteral("Server:") + name + QStringLiteral(" -> Ver:") + ver;
        // No step ran: the rows keep their versions.
        QStringList stored;
        for (const auto& r : c.rows)
            stored << r.second;
        // Outcome::versions is sorted as text, so the expectation must be too: rows 5.8 and 5.72
        // become "5.72,5.8".
        stored.sort();
        EXPECT_EQ(o.versions, stored.join(QLatin1Char(',')));
        if (c.message == 0) {
            expectQuiet(o);
        } else if (c.message == 300) {
            EXPECT_EQ(o.texts, QStringList{msg300(servers)});
            EXPECT_EQ(o.titles, QStringList{QStringLiteral("Tallyvane")});
            EXPECT_FALSE(o.ended);
        } else {
            ASSERT_EQ(o.texts.size(), 1);
            EXPECT_TRUE(o.texts[0].startsWith(QStringLiteral("You must upgrade all versions of Tallyvane below 5.7 "
                                                             "separately")));
            EXPECT_TRUE(o.texts[0].endsWith(QStringLiteral("utilizing this database:") + kCrLf + servers));
            // The end comes before exclusive access is attempted, so the connection is still the
            // same object and no service was asked to start.
            EXPECT_TRUE(o.ended);
            EXPECT_FALSE(o.reopened);
            EXPECT_FALSE(o.startRequested);
        }
    }
}

// A StartUp of 8 columns is neither checked quickly nor given the step to 5.3; with no Ver column the later
// steps cannot stamp their version, so the first of them is undone and reported.
TEST_F(RulesTest, AStartUpOfEightColumnsGetsNoStepToFiveThree) {
    // The seven columns of this format plus Extra make eight. The change is made and its
    // connection closed before run() opens the database.
    install(OldVersion::Below53Of7);
    db::Connection c;
    c.setDataSource(plog());
    c.open();
    c.execute(QStringLiteral("Alter Table StartUp Add Extra Number"));
    c.close();
    const Outcome o = run();
    EXPECT_EQ(o.result, QString());
    // SDateType arrives with the step to 5.3, so its absence shows that the step was passed over.
    EXPECT_EQ(rows(plog(), QStringLiteral("Select name from pragma_table_info('StartUp') where name = 'SDateType'")),
              QStringList());
    // First the failed statement's error, then the report of the step that was undone. The service
    // is started again even so.
    ASSERT_EQ(o.texts.size(), 2);
    EXPECT_TRUE(o.texts[0].startsWith(QStringLiteral("no such column: Ver"))) << o.texts[0].toStdString();
    EXPECT_TRUE(o.texts[1].startsWith(QStringLiteral("Tallyvane was unable to upgrade the database to version 5.4.")));
    EXPECT_EQ(o.starts, 1);
}

// Rows without a number for a version are left out; with none left the tables tell the version.
TEST_F(RulesTest, RowsWithoutANumberAndNoRowsAtAll) {
    {
        SCOPED_TRACE("garbage beside a current row");
        installServers(
            {{QStringLiteral("PRINTSRV"), QStringLiteral("abc")}, {QStringLiteral("OTHER"), QStringLiteral("5.72")}});
        const Outcome o = run();
        // The unreadable text is still what the run returns, but it takes no part in the decision:
        // the remaining 5.72 is current, so there is neither a step nor a message about differing
        // servers.
        EXPECT_EQ(o.result, QStringLiteral("abc"));
        expectQuiet(o);
    }
    {
        SCOPED_TRACE("a new database: no rows");
        installServers({});
        const Outcome o = run();
        EXPECT_EQ(o.result, QString());
        EXPECT_EQ(services->queries, 0);
        expectQuiet(o);
    }
    // Each text comes back as it was stored, while the steps follow from the shape of the tables,
    // here that of 5.3, and bring every row to 5.72.
    for (const char* ver : {"", "x", "5,3"}) {
        SCOPED_TRACE(std::string("tables of 5.3, Ver '") + ver + "'");
        install(OldVersion::V53);
        db::Connection c;
        c.setDataSource(plog());
        c.open();
        c.execute(QStringLiteral("Update StartUp Set Ver = '%1'").arg(QLatin1String(ver)));
        c.close();
        const Outcome o = run();
        EXPECT_EQ(o.result, QLatin1String(ver));
        EXPECT_EQ(o.versions, QStringLiteral("5.72"));
        EXPECT_EQ(o.stops, 1);
        EXPECT_TRUE(o.texts.isEmpty());
    }
    {
        SCOPED_TRACE("tables of 5.3, no rows");
        install(OldVersion::V53);
        db::Connection c;
        c.setDataSource(plog());
        c.open();
        c.execute(QStringLiteral("Delete from StartUp"));
        c.close();
        const Outcome o = run();
        EXPECT_EQ(o.result, QString());
        EXPECT_EQ(o.stops, 1);
        // Without rows there is no Ver to read, so the tables themselves must show that the steps
        // ran: StartUp has its current form and TempTable1, which is still present at 5.4, is
        // gone.
        db::Connection check;
        check.setDataSource(plog());
        check.open();
        EXPECT_TRUE(
            SignatureOf(check, QStringLiteral("StartUp")).sameAs(CurrentSignatureOf(QStringLiteral("StartUp"))));
        EXPECT_FALSE(TableExistsIn(check, QStringLiteral("TempTable1")));
    }
}

// A German locale reads "5.72" as 5.72, not 572: the same steps, calls and messages.
TEST_F(RulesTest, AGermanLocaleDecidesTheSame) {
    const QLocale saved;
    // Copied into a string because a later setlocale() call may overwrite the text the returned
    // pointer refers to.
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Qt and the C library keep separate locales, so both are switched. With the point taken as a
    // thousands separator, "5.3" would become 53, above every threshold, and the run on the old
    // database would take no step.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const QString servers =
        kCrLf + QStringLiteral("Server:PRINTSRV -> Ver:5.72") + kCrLf + QStringLiteral("Server:OTHER -> Ver:5.7");
    installServers(
        {{QStringLiteral("PRINTSRV"), QStringLiteral("5.72")}, {QStringLiteral("OTHER"), QStringLiteral("5.7")}});
    const Outcome mixed = run();
    install(OldVersion::V53);
    const Outcome old = run();
    installServers(
        {{QStringLiteral("PRINTSRV"), QStringLiteral("5.72")}, {QStringLiteral("OTHER"), QStringLiteral("5.5")}});
    const Outcome low = run();
    // Both locales hold for the whole process, so they are put back before the checks and before
    // any later test runs.
    QLocale::setDefault(saved);
    std::setlocale(LC_ALL, savedC.c_str());

    EXPECT_EQ(mixed.result, QStringLiteral("5.7"));
    EXPECT_EQ(mixed.texts, QStringList{msg300(servers)});
    EXPECT_EQ(mixed.stops, 0);
    EXPECT_EQ(old.result, QStringLiteral("5.3"));
    EXPECT_EQ(old.versions, QStringLiteral("5.72"));
    EXPECT_EQ(old.stops, 1);
    EXPECT_EQ(old.starts, 1);
    EXPECT_TRUE(old.startRequested);
    // The count and the end are enough here; the wording of message 299 is compared in
    // ServersOfDifferentVersions.
    EXPECT_EQ(low.texts.size(), 1);
    EXPECT_TRUE(low.ended);
}

TEST_F(RulesTest, AClosedConnectionOrAMissingStartUpEndAtOnce) {
    install(OldVersion::V53);
    open();
    // Closed but not reset: the run has to notice a connection object that exists without being
    // open, and return an empty version without a prompt.
    MainConnection->close();
    EXPECT_EQ(RunDatabaseUpgrades(), QString());
    EXPECT_TRUE(env.prompts().records().empty());
    EXPECT_EQ(services->queries, 0);

    // Has to be stored before the run, since the message about the lost table ends with this
    // address.
    RegValue v{RegType::String, QStringLiteral("help@example.org"), 0};
    ASSERT_EQ(env.settings().setValue(RegRoot::LocalMachine, QStringLiteral("Software\\Tallyvane\\Settings"),
                                      QStringLiteral("SupportAddress"), v),
              REG_OK);
    db::Connection c;
    c.setDataSource(plog());
    c.open();
    c.execute(QStringLiteral("Drop Table StartUp"));
    c.close();
    const Outcome o = run();
    EXPECT_EQ(o.result, QString());
    EXPECT_EQ(o.titles, QStringList{QStringLiteral("Tallyvane Version Checking Routine")});
    ASSERT_EQ(o.texts.size(), 1);
    EXPECT_TRUE(o.texts[0].startsWith(QStringLiteral("Tallyvane has detected a loss of one of its critical database "
                                                     "tables.")));
    EXPECT_TRUE(o.texts[0].endsWith(QStringLiteral("shouldn't continue seeing this message.\r\n\r\nIf you continue to "
                                                   "see this message each time you run Tallyvane, please reinstall "
                                                   "your software or contact help@example.org")));
    // run() clears the list of calls but not this counter, so zero covers both halves of the test.
    EXPECT_EQ(services->queries, 0);
}

} // namespace
} // namespace tv::upgradetest
