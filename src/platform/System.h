#pragma once
// Small platform services: ending the program, the system log, the print spooler, the web, the shell and
// version information. The implementations that need a desktop are in windows/QtPlatform.h.
#include <QByteArray>
#include <QString>
#include <functional>
#include <QStringList>
#include <QUrl>

namespace tv {

class ProgramEnd {
public:
    virtual ~ProgramEnd() = default;
    // Ends the program. The real one does not return; a test's records the call and returns, so callers
    // return right after calling it.
    virtual void end(int code = 0) = 0;
};

enum class EventType : int { Error = 1, Warning = 2, Information = 4 };

class EventLog {
public:
    virtual ~EventLog() = default;
    virtual void write(EventType type, const QString& text) = 0;
};

// The system log, under the program's name. Where the machine has no system log (nothing listens at its socket,
// /dev/log), the same lines go to the fallback file instead of being lost; the file is started afresh (the old
// one kept as "<file>.1") once it passes 1 MiB.
class SyslogEventLog : public EventLog {
public:
    enum class Facility { User, Daemon };
    explicit SyslogEventLog(const QString& ident = QStringLiteral("Tallyvane"), QString fallbackFile = QString(),
                            Facility facility = Facility::User, bool alsoToStderr = false,
                            QString socketPath = QStringLiteral("/dev/log"));
    ~SyslogEventLog() override;
    void write(EventType type, const QString& text) override;

private:
    QByteArray ident_; // syslog keeps the pointer
    QString fallbackFile_, socketPath_;
};

// The fallback log file: tallyvane.log beside the user's settings.
QString FallbackLogFile();

class PrinterSpooler {
public:
    virtual ~PrinterSpooler() = default;
    // The local printers and this user's printer connections, in the spooler's order. False when the
    // enumeration failed.
    virtual bool enumPrinters(QStringList& names) = 0;
    // Why the last enumeration failed, naming what was asked; empty when nothing is known.
    virtual QString failure() const { return QString(); }
};

class CupsPrinterSpooler : public PrinterSpooler {
public:
    bool enumPrinters(QStringList& names) override;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual bool usable() = 0;
    // Sends a GET and returns at once; the response is not read.
    virtual void get(const QUrl& url) = 0;
    virtual bool busy() = 0; // a request still in progress
};

class Shell {
public:
    virtual ~Shell() = default;
    // False when the page could not be handed to a browser. An opener that gives up only after the call returned
    // calls failedLater then (from the event loop).
    virtual bool openUrl(const QUrl& url, std::function<void()> failedLater) = 0;
    // Starts a program detached; hidden means no window of its own.
    virtual bool startProgram(const QString& program, const QStringList& args, bool hidden) = 0;
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    virtual int osVersionCode() = 0;         // 0: no version code applies here
    virtual QString dataAccessVersion() = 0; // the database library's version, "3.40.1"
    // A file's version "a.b.c.d"; empty when it has none or cannot be read.
    virtual QString fileVersion(const QString& path) = 0;
    virtual QString windowsDir() = 0;
};

class LinuxSystemInfo : public SystemInfo {
public:
    int osVersionCode() override { return 0; }
    QString dataAccessVersion() override;
    QString fileVersion(const QString& path) override;
    QString windowsDir() override { return QString(); }
};

} // namespace tv
