/*
 * Runs the start and stop code against database files and a fake service manager, on a virtual
 * clock. Two mechanisms are covered: requests that set a pending flag in a Services row and poll
 * for its acknowledgement, and direct control of the backend service, which also keeps a stop mark
 * in the StartUp row. The calls under test block, so a test first schedules the other side's
 * answers and the expected message boxes, then makes the call and checks the flags, the number of
 * pauses or the elapsed time.
 */
#include "core/Database.h"
#include "core/HandleError.h"
#include "core/Hooks.h"
#include "core/PublicDec.h"
#include "core/ServiceControl.h"

#include "support/FakeServiceManager.h"
#include "support/TestEnv.h"

#include <functional>
#include <gtest/gtest.h>

namespace tv {
namespace {

const QString kName = QStringLiteral("Tallyvane");

class ServiceControlTest : public EnvTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.installDatabases());
        DBFolder = env.dbFolder();
        MachineName = QStringLiteral("PRINTSRV");
        OpenDatabase(); // also opens stat.mdb and adds this server's Services row
        ASSERT_TRUE(MainConnection && MainConnection->isOpen());
        ASSERT_TRUE(StatConnection && StatConnection->isOpen());
        // This is the resting state: nothing pending and both acknowledgements given. A request
        // has to change it visibly, since a leftover acknowledgement of 1 would otherwise pass for
        // an answer.
        StatConnection->execute(QStringLiteral("Update Services set StartPending=0, StartAck=1, StopPending=0, "
                                               "StopAck=1"));
        MainConnection->execute(QStringLiteral("Insert into StartUp (MName, StopPending) values ('PRINTSRV', '0')"));
        auto sm = std::make_unique<FakeServiceManager>();
        // The platform takes ownership in the next step, so the plain pointer is kept first; it is
        // what the tests use to script services and to read the recorded calls.
        services = sm.get();
        platform().services = std::move(sm);
    }

    void addRow(const QString& name) {
        StatConnection->execute(QStringLiteral("Insert into Services (MName, StartPending, StartAck, StopPending, "
                                               "StopAck) values ('%1', 0, 1, 0, 1)")
                                    .arg(EscapeQuotes(name)));
    }
    // The column goes into the SQL as it stands, while the name is a quoted value and has its
    // quotes doubled. Both are filled in by one arg call, so a percent sign in a name is not taken
    // for a placeholder. A missing row gives a text that no flag can equal.
    QString services_(const QString& name, const QString& column) {
        db::Recordset rs = StatConnection->query(
            QStringLiteral("Select %1 from Services where MName='%2'").arg(column, EscapeQuotes(name)));
        return rs.eof() ? QStringLiteral("<no row>") : rs.value(0).toString();
    }
    QString startUpStopPending() {
        db::Recordset rs =
            MainConnection->query(QStringLiteral("Select StopPending from StartUp where MName='PRINTSRV'"));
        return rs.value(0).toString();
    }
    // The service of a row answers after some seconds (on the virtual clock).
    void answerAt(double seconds, const QString& column, const QString& name) {
        // The time is a point on the clock, not a delay, so callers add the elapsed seconds to the
        // wait they want. Column and name are captured by value because the callback runs later,
        // while the request under test is pausing.
        env.clock().at(seconds, [this, column, name] {
            StatConnection->execute(
                QStringLiteral("Update Services set %1=1 where MName='%2'").arg(column, EscapeQuotes(name)));
        });
    }

    FakeServiceManager* services = nullptr;
};

// The stop and start requests share their shape; every handshake case runs for both.
struct Handshake {
    const char* label;
    // Plain function pointers let one loop drive both requests; pending and ack name the pair of
    // columns that the request works on.
    bool (*request)(const QString&);
    const char* pending;
    const char* ack;
};
const Handshake kHandshakes[] = {{"stop", RequestServicesStop, "StopPending", "StopAck"},
                                 {"start", RequestServicesStart, "StartPending", "StartAck"}};

TEST_F(ServiceControlTest, AnAnswerAfterThreeSecondsIsAcknowledgedAndOnlyThatRowChanges) {
    addRow(QStringLiteral("OTHER"));
    for (const Handshake& h : kHandshakes) {
        SCOPED_TRACE(h.label);
        // This sets both flags to 0 in every row, OTHER included, so a request that wrote to more
        // than its own row would show up in the last two checks.
        StatConnection->execute(QStringLiteral("Update Services set %1=0, %2=0").arg(h.pending, h.ack));
        const int pausesBefore = env.clock().pauses;
        answerAt(env.clock().elapsedMs() / 1000.0 + 3.0, h.ack, QStringLiteral("PRINTSRV"));
        EXPECT_TRUE(h.request(QStringLiteral("PRINTSRV")));
        const int polls = env.clock().pauses - pausesBefore;
        // Polls are half a second apart, so three seconds make six pauses; the bound admits one
        // more because the answer falls exactly on a poll.
        EXPECT_GE(polls, 6);
        EXPECT_LE(polls, 7);
        EXPECT_EQ(services_(QStringLiteral("PRINTSRV"), h.pending), QStringLiteral("1"));
        EXPECT_EQ(services_(QStringLiteral("PRINTSRV"), h.ack), QStringLiteral("1"));
        EXPECT_EQ(services_(QStringLiteral("OTHER"), h.pending), QStringLiteral("0"));
        EXPECT_EQ(services_(QStringLiteral("OTHER"), h.ack), QStringLiteral("0"));
    }
}

TEST_F(ServiceControlTest, RequestsToEveryRowWaitForAllAndGiveUpAfter41Polls) {
    addRow(QStringLiteral("OTHER"));
    for (const Handshake& h : kHandshakes) {
        SCOPED_TRACE(h.label);
        // OTHER answers at once, PRINTSRV never.
        const double now = env.clock().elapsedMs() / 1000.0;
        // An empty name addresses every row. One answer out of two must not be enough, so the wait
        // runs to its end although OTHER has acknowledged after 0.2 s.
        answerAt(now + 0.2, h.ack, QStringLiteral("OTHER"));
        const int pausesBefore = env.clock().pauses;
        EXPECT_FALSE(h.request(QString()));
        EXPECT_EQ(env.clock().pauses - pausesBefore, 41);
        // 41 pauses of half a second are 20.5 s, the full length of an unanswered request.
        EXPECT_DOUBLE_EQ(env.clock().elapsedMs() / 1000.0 - now, 20.5);
        EXPECT_EQ(services_(QStringLiteral("PRINTSRV"), h.pending), QStringLiteral("1"));
        EXPECT_EQ(services_(QStringLiteral("PRINTSRV"), h.ack), QStringLiteral("0"));

        // Once both have answered the request to every row is acknowledged.
        answerAt(env.clock().elapsedMs() / 1000.0 + 1.0, h.ack, QStringLiteral("PRINTSRV"));
        // The later of the two answers decides. Both rows must be acknowledged anew, although
        // OTHER already answered the request before this one.
        answerAt(env.clock().elapsedMs() / 1000.0 + 2.0, h.ack, QStringLiteral("OTHER"));
        EXPECT_TRUE(h.request(QString()));
    }
}

TEST_F(ServiceControlTest, AnAnswerWithThe40thPollCountsAndOneWithThe41stDoesNot) {
    struct Case {
        double answerAt;
        bool acknowledged;
        int polls;
    } cases[] = {{20.0, true, 40}, {20.5, false, 41}};
    // The flags are not reset between the cases. The first case starts with the acknowledgement of
    // 1 from SetUp and still needs 40 polls, so the request itself must clear the old answer
    // before it waits.
    for (const Handshake& h : kHandshakes)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(h.label) + " at " + std::to_string(c.answerAt));
            const int pausesBefore = env.clock().pauses;
            answerAt(env.clock().elapsedMs() / 1000.0 + c.answerAt, h.ack, QStringLiteral("PRINTSRV"));
            EXPECT_EQ(h.request(QStringLiteral("PRINTSRV")), c.acknowledged);
            EXPECT_EQ(env.clock().pauses - pausesBefore, c.polls);
        }
}

// A request that cannot be written counts as acknowledged, so a caller is not held up for 20.5 s
// by a database that is not there.
TEST_F(ServiceControlTest, WithoutStatDatabaseBothRequestsReturnTrueAtOnceAndTouchNothing) {
    StatConnection->close();
    for (const Handshake& h : kHandshakes) {
        EXPECT_TRUE(h.request(QStringLiteral("PRINTSRV"))) << h.label;
        EXPECT_TRUE(h.request(QString())) << h.label;
    }
    EXPECT_EQ(env.clock().pauses, 0);
    // The rows can only be read on an open connection. Both pending flags must still hold the 0
    // that SetUp wrote.
    StatConnection->open();
    EXPECT_EQ(services_(QStringLiteral("PRINTSRV"), QStringLiteral("StopPending")), QStringLiteral("0"));
    EXPECT_EQ(services_(QStringLiteral("PRINTSRV"), QStringLiteral("StartPending")), QStringLiteral("0"));

    // Without any connection object at all it is the same.
    StatConnection.reset();
    EXPECT_TRUE(RequestServicesStop(QStringLiteral("PRINTSRV")));
}

TEST_F(ServiceControlTest, AMachineNameWithAQuoteIsWrittenWithTheQuoteDoubled) {
    const QString name = QStringLiteral("O'BRIEN-PC");
    addRow(name);
    for (const Handshake& h : kHandshakes) {
        SCOPED_TRACE(h.label);
        // The scheduled answer doubles the quote itself and so reaches the right row. The request
        // succeeds only if its own statements find that row too.
        answerAt(env.clock().elapsedMs() / 1000.0 + 1.0, h.ack, name);
        EXPECT_TRUE(h.request(name));
        EXPECT_EQ(services_(name, h.pending), QStringLiteral("1"));
    }
}

TEST_F(ServiceControlTest, AMachineWithoutARowIsReportedOnceAndNotAcknowledged) {
    for (const Handshake& h : kHandshakes) {
        SCOPED_TRACE(h.label);
        // The expectation is registered once per request, since each of the two shows its own box
        // and uses up one answer.
        env.prompts().expect(Answer::Ok, [](const PromptRecord& r) { EXPECT_EQ(r.icon, Icon::Critical); });
        const int pausesBefore = env.clock().pauses;
        EXPECT_FALSE(h.request(QStringLiteral("NOSUCHPC")));
        // The first read after a pause finds no row and ends the wait, instead of polling on for
        // an answer that cannot come.
        EXPECT_EQ(env.clock().pauses - pausesBefore, 1);
    }
    // With no rows at all the request to every row reads Null: no error, it waits its 41 polls.
    StatConnection->execute(QStringLiteral("Delete from Services"));
    EXPECT_FALSE(RequestServicesStop(QString()));
}

TEST_F(ServiceControlTest, TheStopRequestUnloadsTheReportWindowsFirst) {
    int unloaded = 0;
    UnloadReportWindows = [&] {
        // The count goes up before the throw, so a failing unload is still counted. The stop
        // request must swallow the exception and carry on.
        ++unloaded;
        throw std::runtime_error("a window that would not close");
    };
    // With the database closed both requests return at once, which leaves the unloading as the
    // only effect to observe. The final count of 1 shows that the start request does not unload.
    StatConnection->close();
    EXPECT_TRUE(RequestServicesStop(QStringLiteral("PRINTSRV")));
    EXPECT_TRUE(RequestServicesStart(QStringLiteral("PRINTSRV")));
    // The hook refers to a local variable of this test, so it must not outlive it.
    UnloadReportWindows = nullptr;
    EXPECT_EQ(unloaded, 1);
}

TEST_F(ServiceControlTest, StoppingARunningServiceMarksStartUpAndWaitsForTheStop) {
    // add returns the fake service by reference, which lets a test set its behaviour in the same
    // statement; stopTakes is in seconds.
    services->add(kName, ServiceState::Running).stopTakes = 3;
    StopBackendService(kName);
    EXPECT_EQ(services->service(kName).state, ServiceState::Stopped);
    EXPECT_TRUE(services->calls.contains(QStringLiteral("stop Tallyvane")));
    EXPECT_EQ(startUpStopPending(), QStringLiteral("1"));
    // Here the count is one above the six half seconds that fill 3 s; with stopTakes at 2 it is 5
    // in the same way.
    EXPECT_EQ(env.clock().pauses, 7); // the query at 3.0 s sees it stopped
    EXPECT_TRUE(env.prompts().records().empty());
}

// A service that is already stopped needs neither a stop call nor a mark. For an unknown one the
// mark must stay 0 as well, so it may not be written before the service is known to exist.
TEST_F(ServiceControlTest, StoppingAStoppedServiceDoesNothingAndAnUnknownOneShows302) {
    services->add(kName, ServiceState::Stopped);
    StopBackendService(kName);
    EXPECT_FALSE(services->calls.contains(QStringLiteral("stop Tallyvane")));
    EXPECT_EQ(startUpStopPending(), QStringLiteral("0"));
    EXPECT_EQ(env.clock().pauses, 0);

    env.prompts().expect(Answer::Ok, [](const PromptRecord& r) {
        EXPECT_TRUE(r.text.startsWith(QStringLiteral("Error communicating with the Tallyvane Service.")));
        EXPECT_EQ(r.title, QStringLiteral("Tallyvane"));
    });
    StopBackendService(QStringLiteral("NotInstalled"));
    EXPECT_EQ(startUpStopPending(), QStringLiteral("0"));
}

TEST_F(ServiceControlTest, AServiceThatDoesNotStopIsReportedAfter41PollsWithTheMarkRenewed) {
    services->add(kName, ServiceState::Running).neverStops = true;
    // Somebody clears the mark meanwhile; the tenth-poll writes put it back.
    env.clock().at(4.0, [] { MainConnection->execute(QStringLiteral("Update StartUp set StopPending='0'")); });
    // The box appears inside the blocking call, so its answer has to be registered beforehand.
    env.prompts().expect(Answer::Ok, [](const PromptRecord& r) {
        EXPECT_TRUE(r.text.startsWith(QStringLiteral("Error Stopping Tallyvane Service. You might try stopping")));
    });
    StopBackendService(kName);
    EXPECT_EQ(env.clock().pauses, 41);
    // The mark was cleared at 4.0 s, so a single write at the beginning would leave 0 here.
    EXPECT_EQ(startUpStopPending(), QStringLiteral("1"));
}

TEST_F(ServiceControlTest, StopWithAFailedDatabaseWritesNothingButStillWaits) {
    services->add(kName, ServiceState::Running).stopTakes = 2;
    // This global tells the code that the database is unusable, although the connection is in fact
    // open. That way the test can read the row afterwards and see that nothing was written. It is
    // set back straight after the call.
    DBConnectFailed = true;
    StopBackendService(kName);
    DBConnectFailed = false;
    EXPECT_EQ(services->service(kName).state, ServiceState::Stopped);
    EXPECT_EQ(env.clock().pauses, 5);
    EXPECT_EQ(startUpStopPending(), QStringLiteral("0"));
}

TEST_F(ServiceControlTest, StopReopensAClosedMainConnectionForItsMarkAndClosesItAgain) {
    services->add(kName, ServiceState::Running).stopTakes = 1;
    MainConnection->close();
    StopBackendService(kName);
    // This is checked before the test opens the connection itself to read the mark: the code has
    // to leave the connection in the state in which it found it.
    EXPECT_FALSE(MainConnection->isOpen());
    MainConnection->open();
    EXPECT_EQ(startUpStopPending(), QStringLiteral("1"));
}

TEST_F(ServiceControlTest, StartClearsTheMarkAndStartsAStoppedService) {
    struct Case {
        const char* label;
        ServiceState state;
        double startTakes;
        bool startCalled;
    } cases[] = {{"already running", ServiceState::Running, 0, false},
                 {"stopped, runs after 2 s", ServiceState::Stopped, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The mark is set in each round, so that clearing it shows even for a service that already
        // runs and gets no start call.
        MainConnection->execute(QStringLiteral("Update StartUp set StopPending='1'"));
        // The list of calls grows over the whole test; without this a start from an earlier round
        // would count for the next one.
        services->calls.clear();
        services->add(kName, c.state).startTakes = c.startTakes;
        StartBackendService(kName);
        EXPECT_EQ(startUpStopPending(), QStringLiteral("0"));
        EXPECT_EQ(services->calls.contains(QStringLiteral("start Tallyvane")), c.startCalled);
        EXPECT_EQ(services->service(kName).state, ServiceState::Running);
    }
    EXPECT_EQ(env.clock().pauses, 0); // its waits process no events
    EXPECT_TRUE(env.prompts().records().empty());
}

TEST_F(ServiceControlTest, TheServiceIsStartedOnTheDatabaseFolderInUse) {
    services->add(kName, ServiceState::Stopped);
    // The folder changes after the databases were opened, so the argument must come from the
    // global at the moment of the start and not from an earlier copy.
    DBFolder = env.root() + QStringLiteral("moved/");
    StartBackendService(kName);
    EXPECT_EQ(services->startArguments, QStringList({QStringLiteral("--db-folder"), env.root() + "moved/"}));
}

TEST_F(ServiceControlTest, AServiceThatDoesNotRunWithin10SecondsIsReportedWithoutSpinning) {
    services->add(kName, ServiceState::Stopped).neverRuns = true;
    env.prompts().expect(Answer::Ok, [](const PromptRecord& r) {
        EXPECT_TRUE(r.text.startsWith(QStringLiteral("Tallyvane Service taking a while to restart. You might")))
            << r.text.toStdString();
    });
    StartBackendService(kName);
    // These waits do not add to the pause count, so the elapsed time is what measures them.
    EXPECT_NEAR(env.clock().elapsedMs() / 1000.0, 10.0, 0.2);
    // 120 queries in 10 s mean at least about 83 ms between two of them on average.
    EXPECT_LE(services->queries, 120); // brief sleeps between the queries, not a spin
}

// The previous process of the service is still ending (its stop was sent, as a move sends it): the start waits
// for its end and then starts the service on the database folder in use; one that does not end within 20 s is
// not started, and the operator is told so.
TEST_F(ServiceControlTest, AStartWaitsForAServiceStillStopping) {
    struct Case {
        const char* label;
        bool neverEnds;
        bool started;
        double endsAt; // seconds
    } cases[] = {{"ends after 3 s", false, true, 3.0}, {"does not end", true, false, 20.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeServiceManager::Service& svc = services->add(kName, ServiceState::Running);
        svc.stopTakes = 3;
        svc.neverStops = c.neverEnds;
        // The stop is sent by the test, which leaves the service in the stopping state when the
        // start begins. Clearing the calls afterwards leaves only those made by
        // StartBackendService.
        services->stop(kName);
        services->calls.clear();
        DBFolder = env.root() + QStringLiteral("moved/");
        // Only the service that does not end gets an expected box; the other case has to pass
        // without one.
        if (c.neverEnds)
            env.prompts().expect(Answer::Ok, [](const PromptRecord& r) {
                EXPECT_TRUE(r.text.startsWith(QStringLiteral("The Tallyvane service did not end in time, so it could "
                                                             "not be started again on the database in use")))
                    << r.text.toStdString();
                EXPECT_EQ(r.title, QStringLiteral("Tallyvane"));
            });
        const double start = env.clock().elapsedMs() / 1000.0;
        StartBackendService(kName);
        EXPECT_NEAR(env.clock().elapsedMs() / 1000.0 - start, c.endsAt, 0.15);
        EXPECT_EQ(services->calls.contains(QStringLiteral("start Tallyvane")), c.started);
        // A service stuck in stopping must be left as it is: no start call is made, and its state
        // does not change.
        EXPECT_EQ(services->service(kName).state, c.started ? ServiceState::Running : ServiceState::StopPending);
        if (c.started) {
            EXPECT_EQ(services->startArguments, QStringList({QStringLiteral("--db-folder"), env.root() + "moved/"}));
        }
        EXPECT_LE(services->queries, 400); // brief sleeps between the queries, not a spin
        // The fake adds up its queries, so the limit of 400 holds per case only with this reset.
        services->queries = 0;
    }
}

TEST_F(ServiceControlTest, StartEndsSilentlyWhenTheServiceCannotBeOpenedOrStarted) {
    StartBackendService(QStringLiteral("NotInstalled"));
    // A service that cannot be opened is given about 5 s before the start gives up, and no box
    // follows.
    EXPECT_NEAR(env.clock().elapsedMs() / 1000.0, 5.0, 0.2);

    // Here the service can be opened but refuses the start. The result is the same silence, with
    // the service still stopped.
    services->add(kName, ServiceState::Stopped).startResult = SVC_ACCESS_DENIED;
    StartBackendService(kName);
    EXPECT_EQ(services->service(kName).state, ServiceState::Stopped);
    EXPECT_TRUE(env.prompts().records().empty());
}

// The service of this server dies (kill -9) 1 s into a wait: the poll at that moment sees it gone through the service
// manager and ends the wait with the answer that fits, instead of waiting out the 20.5 s or the 10 s.
TEST_F(ServiceControlTest, AServiceThatDiesEndsTheWaitsAtOnce) {
    addRow(QStringLiteral("OTHER"));
    // A dead service satisfies a stop and defeats a start, hence the opposite results at 1.0 s. A
    // stop of every server still needs OTHER, whose answer at 3.2 s is seen by the next
    // half-second poll at 3.5 s. A start of every server fails at 1.0 s even though OTHER
    // answered, because this server no longer can.
    struct Case {
        const char* label;
        std::function<bool()> wait; // true when the answer counted as given
        double otherAnswersAt;      // seconds after the start; < 0 never
        bool expected;
        double endsAt; // seconds after the start
    } cases[] = {
        {"stop of this server", [] { return RequestServicesStop(QStringLiteral("PRINTSRV")); }, -1, true, 1.0},
        {"start of this server", [] { return RequestServicesStart(QStringLiteral("PRINTSRV")); }, -1, false, 1.0},
        {"stop of every server: the others still answer", [] { return RequestServicesStop(QString()); }, 3.2, true,
         3.5},
        {"start of every server", [] { return RequestServicesStart(QString()); }, 0.2, false, 1.0},
        // Another server's service is not this machine's to ask about.
        {"stop of another server", [] { return RequestServicesStop(QStringLiteral("OTHER")); }, -1, false, 20.5},
        {"start through the service manager",
         [] {
             // StartBackendService gives no answer to compare, so the wrapper returns a fixed
             // false and the case is judged by its message and its time.
             StartBackendService(kName);
             return false;
         },
         -1, false, 1.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both acknowledgements start at 0, so nothing left by the case before can end a wait.
        StatConnection->execute(QStringLiteral("Update Services set StopAck=0, StartAck=0"));
        FakeServiceManager::Service& svc = services->add(kName, ServiceState::Running);
        // The label steers the test: this prefix picks the case with the service manager, and
        // "stop" or "start" below picks the column that OTHER answers in. Rewording a label can
        // therefore change what is tested.
        if (QString::fromUtf8(c.label).startsWith(QLatin1String("start through"))) {
            svc.state = ServiceState::Stopped;
            svc.neverRuns = true;
            env.prompts().expect(Answer::Ok, [](const PromptRecord& r) {
                EXPECT_TRUE(r.text.startsWith(QStringLiteral("Tallyvane Service ended right after it was started. "
                                                             "You might")))
                    << r.text.toStdString();
            });
        }
        const double start = env.clock().elapsedMs() / 1000.0;
        // From this moment the service manager reports the service as stopped, while its row in
        // the database stays unanswered, as after a sudden death.
        env.clock().at(start + 1.0, [this] { services->service(kName).state = ServiceState::Stopped; });
        if (c.otherAnswersAt >= 0)
            answerAt(start + c.otherAnswersAt,
                     QString::fromUtf8(c.label).startsWith(QLatin1String("stop")) ? QStringLiteral("StopAck")
                                                                                  : QStringLiteral("StartAck"),
                     QStringLiteral("OTHER"));
        EXPECT_EQ(c.wait(), c.expected);
        EXPECT_NEAR(env.clock().elapsedMs() / 1000.0 - start, c.endsAt, 0.11);
        env.clock().advance(5); // the scheduled answers of this case pass
    }
    EXPECT_EQ(UnhandledErrorCount, 0);
}

} // namespace
} // namespace tv
