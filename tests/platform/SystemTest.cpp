#include "platform/Clock.h"
#include "platform/Http.h"
#include "platform/System.h"
#include "support/PrivateCups.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include <cups/cups.h>
#include <sqlite3.h>

namespace tv {
namespace {

TEST(LinuxSystemInfo, VersionsComeFromOurBuild) {
    LinuxSystemInfo info;
    EXPECT_EQ(info.osVersionCode(), 0);
    EXPECT_EQ(info.dataAccessVersion(), QString::fromLatin1(sqlite3_libversion()));

    QTemporaryDir dir;
    const QString plain = dir.path() + QStringLiteral("/plog.mdb");
    QFile(plain).open(QIODevice::WriteOnly);
    // A file version reads major.minor.0.revision.
    EXPECT_EQ(info.fileVersion(QCoreApplication::applicationFilePath()),
              QStringLiteral("%1.%2.0.%3").arg(TV_VERSION_MAJOR).arg(TV_VERSION_MINOR).arg(TV_VERSION_PATCH));
    EXPECT_EQ(info.fileVersion(plain), QString());
    // An executable that is not one of ours has no version, so the component check reports it.
    const QString foreign = dir.path() + QStringLiteral("/spoolward");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), foreign));
    EXPECT_EQ(info.fileVersion(foreign), QString());
    EXPECT_EQ(info.fileVersion(QStringLiteral(TV_BIN_DIR "/spoolward")),
              info.fileVersion(QCoreApplication::applicationFilePath()));
    EXPECT_EQ(info.fileVersion(dir.path() + QStringLiteral("/missing")), QString());
    EXPECT_EQ(info.fileVersion(dir.path()), QString());
}

// Without a system log (no socket to send to) the lines go to the fallback file rather than nowhere, and the file
// is started afresh once it grows past its limit.
// The printer listing tells a scheduler that has no printers from one that cannot be asked: a move from a shared
// database carries no printer's jobs after the first and stops after the second.
TEST(CupsPrinterSpooler, AnEmptyListingIsNotAFailedOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PrivateCups cups(dir.path() + QLatin1Char('/'));
    QString why;
    if (!cups.start(why))
        GTEST_SKIP() << "no private print server: " << why.toStdString();
    struct Server {
        QByteArray saved = qgetenv("CUPS_SERVER");
        explicit Server(const QString& socket) {
            qputenv("CUPS_SERVER", socket.toUtf8());
            cupsSetServer(nullptr); // read the environment again
        }
        ~Server() {
            if (saved.isNull())
                qunsetenv("CUPS_SERVER");
            else
                qputenv("CUPS_SERVER", saved);
            cupsSetServer(nullptr);
        }
    } server(cups.server());
    CupsPrinterSpooler spooler;
    QStringList names{QStringLiteral("stale")};
    EXPECT_TRUE(spooler.enumPrinters(names));
    EXPECT_EQ(names, QStringList());
    ASSERT_TRUE(cups.addQueue(QStringLiteral("front"), QStringLiteral("pagetest:/1"), why)) << why.toStdString();
    EXPECT_TRUE(spooler.enumPrinters(names));
    EXPECT_EQ(names, QStringList{QStringLiteral("front")});
    cups.stop();
    EXPECT_FALSE(spooler.enumPrinters(names));
}

TEST(SyslogEventLog, WithoutASystemLogTheLinesGoToTheFallbackFile) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/user/tallyvane.log");
    {
        SyslogEventLog log(QStringLiteral("Tallyvane"), file, SyslogEventLog::Facility::User, false,
                           dir.path() + QStringLiteral("/no-such-socket"));
        log.write(EventType::Error, QStringLiteral("Error 6 at FGR:2\nsecond line"));
        log.write(EventType::Information, QStringLiteral("The service Tallyvane was not running"));
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3); // two lines and the end
    const QByteArray prefix = "Tallyvane[" + QByteArray::number(QCoreApplication::applicationPid()) + "] ";
    EXPECT_TRUE(lines[0].endsWith(prefix + "error: Error 6 at FGR:2 second line")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(prefix + "info: The service Tallyvane was not running")) << lines[1].toStdString();
    EXPECT_EQ(
        QDateTime::fromString(QString::fromUtf8(lines[0].left(19)), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid(),
        true);
    f.close();

    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(QByteArray(1100 * 1024, 'x'));
    f.close();
    SyslogEventLog(QStringLiteral("spoolward"), file, SyslogEventLog::Facility::Daemon, false,
                   dir.path() + QStringLiteral("/no-such-socket"))
        .write(EventType::Warning, QStringLiteral("after"));
    EXPECT_GT(QFileInfo(file + QStringLiteral(".1")).size(), 1024 * 1024);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().endsWith("] warning: after\n"));
}

TEST(QtHttpClient, SendsAndIsBusyUntilTheAnswerComes) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray request;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, [s, &request] {
            request += s->readAll();
            if (request.contains("\r\n\r\n")) {
                s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                s->disconnectFromHost();
            }
        });
    });

    QtHttpClient http;
    EXPECT_TRUE(http.usable());
    EXPECT_FALSE(http.busy());
    http.get(QUrl(
        QStringLiteral("http://127.0.0.1:%1/cgi-bin/tv5error.cgi?AutoSendError=CR:7:13").arg(server.serverPort())));
    EXPECT_TRUE(http.busy()); // get() does not wait
    RealClock clock;
    for (int i = 0; i < 250 && http.busy(); ++i)
        clock.pause(0.02);
    EXPECT_FALSE(http.busy());
    EXPECT_TRUE(request.startsWith("GET /cgi-bin/tv5error.cgi?AutoSendError=CR:7:13 HTTP/1.1\r\n"))
        << request.toStdString();
}

// A misbehaving report server: an answer that never ends is read only up to a small cap, and a chain of
// redirects is followed five times at most; either way the request ends and the client is free again.
TEST(QtHttpClient, AnEndlessAnswerOrARedirectChainEndsTheRequest) {
    struct Case {
        const char* label;
        bool endless;       // else every answer redirects to the next path
        int requestsAtMost; // addresses the server is asked for
    } cases[] = {{"endless answer", true, 1}, {"redirect chain", false, 1 + QtHttpClient::kMaxRedirects}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        int requests = 0;
        QStringList lines;
        qint64 sent = 0;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                auto head = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [&, s, head] {
                    *head += s->readAll();
                    if (!head->contains("\r\n\r\n"))
                        return;
                    lines << QString::fromLatin1(head->left(head->indexOf('\r')));
                    head->clear();
                    ++requests;
                    if (!c.endless) {
                        s->write(QStringLiteral("HTTP/1.1 302 Found\r\nLocation: /next%1\r\nContent-Length: 0\r\n\r\n")
                                     .arg(requests)
                                     .toLatin1());
                        return;
                    }
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n");
                    // More whenever the last piece has gone, for as long as the client reads.
                    auto more = [&, s] {
                        if (s->bytesToWrite() < 65536 && s->state() == QAbstractSocket::ConnectedState) {
                            s->write(QByteArray(16384, 'x'));
                            sent += 16384;
                        }
                    };
                    QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
                    more();
                });
            }
        });

        QtHttpClient http;
        http.get(QUrl(QStringLiteral("http://127.0.0.1:%1/cgi-bin/tv5error.cgi?x=1").arg(server.serverPort())));
        RealClock clock;
        for (int i = 0; i < 500 && http.busy(); ++i)
            clock.pause(0.01);
        EXPECT_FALSE(http.busy()) << "still reading after " << sent << " bytes sent";
        // The chain followed: every address asked for (a request may be sent again on a new connection).
        lines.removeDuplicates();
        EXPECT_LE(lines.size(), c.requestsAtMost) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_GE(requests, 1);
    }
}

} // namespace
} // namespace tv
