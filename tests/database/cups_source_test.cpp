// The collector's print-server source against a small IPP responder on 127.0.0.1, built with libcups.
#include "support/IppBytes.h"
#include "support/TestEnv.h"
#include "database/PushDatatoSQL.h"

#include <QByteArray>
#include <arpa/inet.h>
#include <atomic>
#include <cups/cups.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tv {
namespace {

// Answers each IPP request with the response that fill builds; remembers the last request's operation and
// which-jobs.
class IppResponder {
public:
    using Fill = std::function<void(ipp_t* response)>;
    explicit IppResponder(Fill fill) : fill_(std::move(fill)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        listen(fd_, 4);
        thread_ = std::thread([this] { run(); });
    }
    ~IppResponder() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    int port() const { return port_; }
    int operation = 0;
    QByteArray whichJobs;

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int c = accept(fd_, nullptr, nullptr);
            if (c >= 0) {
                serve(c);
                close(c);
            }
        }
    }
    static bool readMore(int c, QByteArray& buf) {
        char chunk[4096];
        pollfd p{c, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            return false;
        const ssize_t n = recv(c, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buf.append(chunk, n);
        return true;
    }
    static void sendAll(int c, const QByteArray& b) {
        for (qsizetype done = 0; done < b.size();) {
            const ssize_t n = send(c, b.constData() + done, size_t(b.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += n;
        }
    }
    void serve(int c) {
        QByteArray buf;
        qsizetype headerEnd;
        while ((headerEnd = buf.indexOf("\r\n\r\n")) < 0)
            if (!readMore(c, buf))
                return;
        const QByteArray headers = buf.left(headerEnd).toLower();
        QByteArray body = buf.mid(headerEnd + 4);
        if (headers.contains("expect: 100-continue"))
            sendAll(c, "HTTP/1.1 100 Continue\r\n\r\n");
        if (headers.contains("transfer-encoding: chunked")) {
            QByteArray decoded;
            for (;;) {
                qsizetype eol;
                while ((eol = body.indexOf("\r\n")) < 0)
                    if (!readMore(c, body))
                        return;
                const int size = body.left(eol).toInt(nullptr, 16);
                while (body.size() < eol + 2 + size + 2)
                    if (!readMore(c, body))
                        return;
                decoded += body.mid(eol + 2, size);
                body.remove(0, eol + 2 + size + 2);
                if (size == 0)
                    break;
            }
            body = decoded;
        } else {
            const qsizetype at = headers.indexOf("content-length:");
            const int length =
                at < 0 ? 0 : headers.mid(at + 15, headers.indexOf("\r\n", at) - at - 15).trimmed().toInt();
            while (body.size() < length)
                if (!readMore(c, body))
                    return;
        }
        struct Cursor {
            QByteArray* data;
            qsizetype pos = 0;
        } in{&body};
        ipp_t* request = ippNew();
        ippReadIO(
            &in,
            [](void* ctx, ipp_uchar_t* out, size_t n) -> ssize_t {
                auto* cur = static_cast<Cursor*>(ctx);
                const size_t left = size_t(cur->data->size() - cur->pos);
                n = std::min(n, left);
                memcpy(out, cur->data->constData() + cur->pos, n);
                cur->pos += qsizetype(n);
                return ssize_t(n);
            },
            1, nullptr, request);
        operation = ippGetOperation(request);
        if (ipp_attribute_t* w = ippFindAttribute(request, "which-jobs", IPP_TAG_KEYWORD))
            whichJobs = ippGetString(w, 0, nullptr);
        ipp_t* response = ippNewResponse(request);
        fill_(response);
        ippDelete(request);
        const QByteArray out = TakeIppBytes(response);
        sendAll(c, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nConnection: close\r\nContent-Length: " +
                       QByteArray::number(out.size()) + "\r\n\r\n" + out);
    }

    Fill fill_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Job {
    int id;
    int state;
    int completed;
    const char* user; // nullptr: withheld
    int impressions;  // -1: none
};

void AddJobs(ipp_t* response, const std::vector<Job>& jobs) {
    for (const Job& j : jobs) {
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

TEST_F(CupsSourceTest, CompletedJobsAreStoredUntilAJobWithoutItsUser) {
    IppResponder server([](ipp_t* r) {
        // Newest first, as a server may list them.
        AddJobs(r, {{15, IPP_JSTATE_COMPLETED, 1768471500, "dan", 1},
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
    plog.execute(QStringLiteral("Insert into BPPA values ('Laser_1', 4096)"));

    PushDatatoSQL p(plog, {QStringLiteral("PRINTSRV"), true});
    bool live = true, whole = false;
    QString serverName = QStringLiteral("127.0.0.1:%1").arg(server.port());
    env.prompts().expect(Answer::Ok, [](const PromptRecord& m) {
        EXPECT_TRUE(m.text.contains(QStringLiteral("does not show who printed job 14"))) << m.text.toStdString();
    });
    p.PipeDatatoSQL(live, serverName, whole);
    EXPECT_EQ(server.operation, IPP_OP_GET_JOBS);
    EXPECT_EQ(server.whichJobs, QByteArray("completed"));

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
    EXPECT_EQ(rs.getInt64(0), 1768471300);
}

TEST_F(CupsSourceTest, AServerThatDoesNotAnswerCannotBeCollected) {
    int port = 0;
    {
        IppResponder gone([](ipp_t*) {});
        port = gone.port();
    }
    CupsJobSource s(QStringLiteral("127.0.0.1:%1").arg(port));
    EXPECT_FALSE(s.open());
}

} // namespace
} // namespace tv
