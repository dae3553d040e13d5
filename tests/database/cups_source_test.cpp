// The collector's print-server source against a small IPP responder on 127.0.0.1, built with libcups.
#include "support/IppResponder.h"
#include "support/TestEnv.h"
#include "database/PushDatatoSQL.h"

#include <QByteArray>
#include <algorithm>
#include <cups/cups.h>
#include <gtest/gtest.h>

namespace tv {
namespace {

// Runs the collector's print-server job source against an in-process IPP server and checks what
// reaches the plog database. The responder's callback answers a request through AddJobs,
// PipeDatatoSQL reads the answer and writes to the printer's table, and the test then reads that
// table and LastTimeWritten back. A second test takes its responder away first, so that opening
// the source has to fail.
struct Job {
    int id;
    int state;
    int completed;
    const char* user; // nullptr: withheld
    int impressions;  // -1: none
};

// The jobs as a scheduler lists them by id: from the first-job-id asked on, rising, no more than the limit.
void AddJobs(ipp_t* request, ipp_t* response, std::vector<Job> jobs) {
    int first = 0, limit = 0;
    if (ipp_attribute_t* a = ippFindAttribute(request, "first-job-id", IPP_TAG_INTEGER))
        first = ippGetInteger(a, 0);
    if (ipp_attribute_t* a = ippFindAttribute(request, "limit", IPP_TAG_INTEGER))
        limit = ippGetInteger(a, 0);
    // Without first-job-id, first stays 0 and no job is dropped.
    std::erase_if(jobs, [&](const Job& j) { return j.id < first; });
    std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
    // The cut has to follow the sort: with a limit of 2 the unsorted list below would keep 15 and
    // 14 instead of 11 and 12. A limit that is absent or 0 leaves the list whole.
    if (limit > 0 && int(jobs.size()) > limit)
        jobs.resize(size_t(limit));
    for (const Job& j : jobs) {
        // The separator starts a new group, so the attributes of one job do not run into the next.
        ippAddSeparator(response);
        ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", j.id);
        ippAddString(response, IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr,
                     QByteArray("doc-" + QByteArray::number(j.id)).constData());
        if (j.user)
            ippAddString(response, IPP_TAG_JOB, IPP_TAG_NAME, "job-originating-user-name", nullptr, j.user);
        ippAddString(response, IPP_TAG_JOB, IPP_TAG_URI, "job-printer-uri", nullptr,
                     "ipp://localhost:631/printers/Laser_1");
        ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-k-octets", 10);
        if (j.impressions >= 0)
            ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-impressions-completed", j.impressions);
        ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "time-at-completed", j.completed);
        ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", j.state);
    }
}

class CupsSourceTest : public EnvTest {};

// By id the list runs 11 to 16. Jobs 11 and 13 are stored and the canceled 12 is passed over; 14
// has no user and ends the run, so 15 is not stored although it is complete and has one.
TEST_F(CupsSourceTest, CompletedJobsAreStoredUntilAJobWithoutItsUser) {
    IppResponder server([](ipp_t* request, ipp_t* r) {
        AddJobs(request, r,
                {{15, IPP_JSTATE_COMPLETED, 1768471500, "dan", 1},
                 {14, IPP_JSTATE_COMPLETED, 1768471400, nullptr, 1},
                 {13, IPP_JSTATE_COMPLETED, 1768471300, "cy", -1},
                 {12, IPP_JSTATE_CANCELED, 1768471250, "bo", 4},
                 {16, IPP_JSTATE_ABORTED, 1768471260, "bo", 4},
                 {11, IPP_JSTATE_COMPLETED, 1768471200, "ann", 2}});
    });
    ASSERT_TRUE(env.installDatabases());
    db::Connection plog;
    plog.open(env.dbFolder() + QStringLiteral("plog.mdb"), db::Mode::ShareDenyNone);
    plog.execute(QStringLiteral("Insert into PrintCost (PrinterName, POrder) values ('Laser_1', 1)"));
    // Job 13 gets its pages from this size: 10 KiB is 10240 bytes, 10240 / 4096 is 2.5, and 2 is
    // stored.
    plog.execute(QStringLiteral("Insert into BPPA values ('Laser_1', 4096)"));

    PushDatatoSQL p(plog, {QStringLiteral("PRINTSRV"), true});
    bool live = true, whole = false;
    QString serverName = QStringLiteral("127.0.0.1:%1").arg(server.port());
    // The answer is queued before the run, because the message comes up while PipeDatatoSQL is
    // still working.
    env.prompts().expect(Answer::Ok, [](const PromptRecord& m) {
        EXPECT_TRUE(m.text.contains(QStringLiteral("does not show who printed job 14"))) << m.text.toStdString();
    });
    p.PipeDatatoSQL(live, serverName, whole);
    EXPECT_EQ(server.operation, IPP_OP_GET_JOBS);
    EXPECT_EQ(server.whichJobs, QByteArray("all"));

    QStringList rows;
    for (db::Recordset rs = plog.query(QStringLiteral("Select DocNumber, DocName, PrintUser, PrinterUsed, "
                                                      "PagesPrinted, PTimeStamp from [Laser_1] order by DocNumber"));
         !rs.eof(); rs.moveNext())
        rows << QStringLiteral("%1|%2|%3|%4|%5|%6")
                    .arg(rs.getText(0), rs.getText(1), rs.getText(2), rs.getText(3), rs.getText(4), rs.getText(5));
    // Job 13 has no page count: 10 KiB at 4096 bytes a page.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("11|doc-11|ann|Laser_1|2|1768471200"),
                                 QStringLiteral("13|doc-13|cy|Laser_1|2|1768471300")}));
    db::Recordset rs = plog.query(QStringLiteral("Select TimePtr from LastTimeWritten"));
    // The pointer stands at the completion time of job 13, the last one stored, and not at
    // 1768471400 of job 14, where the run stopped.
    EXPECT_EQ(rs.getInt64(0), 1768471300);
}

TEST_F(CupsSourceTest, AServerThatDoesNotAnswerCannotBeCollected) {
    int port = 0;
    {
        // The responder lives just for this block; afterwards its port number is known but nothing
        // listens there.
        IppResponder gone([](ipp_t*) {});
        port = gone.port();
    }
    CupsJobSource s(QStringLiteral("127.0.0.1:%1").arg(port));
    EXPECT_FALSE(s.open());
}

} // namespace
} // namespace tv
