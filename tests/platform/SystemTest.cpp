#include "platform/Clock.h"
#include "platform/Http.h"
#include "platform/System.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    // Windows numbers a version major.minor.0.revision.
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

} // namespace
} // namespace tv
