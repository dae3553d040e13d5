/*
 * Each class here keeps its record and its canned answers in public members, which a test sets
 * before the call and reads afterwards. Calls have no effect beyond those members, so an outcome
 * changes only when the test changes it.
 */
#pragma once
// Stand-ins for the platform services that reach outside the test: they record what the console asked for
// and answer with what the test set.
#include "platform/System.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <utility>
#include <vector>

namespace tv {

class RecordingEventLog : public EventLog {
public:
    struct Entry {
        EventType type;
        QString text;
    };
    void write(EventType type, const QString& text) override { entries.push_back({type, text}); }
    QStringList texts() const {
        QStringList out;
        for (const auto& e : entries)
            out << e.text;
        return out;
    }
    std::vector<Entry> entries;
};

class FakeProgramEnd : public ProgramEnd {
public:
    // Returns to its caller, so code after the call goes on running. A second call overwrites the
    // code and shows in the count.
    void end(int c) override {
        ++calls;
        ended = true;
        code = c;
    }
    bool ended = false;
    int code = 0;
    int calls = 0;
};

class FakeSpooler : public PrinterSpooler {
public:
    // Counts failed calls too. A failure empties the caller's list, so names from an earlier call
    // can't be taken for an answer.
    bool enumPrinters(QStringList& names) override {
        ++calls;
        if (fail) {
            names.clear();
            return false;
        }
        names = printers;
        return true;
    }
    QStringList printers;
    bool fail = false;
    int calls = 0;
};

class FakeShell : public Shell {
public:
    struct Started {
        QString program;
        QStringList args;
        bool hidden;
    };
    // The URL is recorded even when openResult is false. The callback is only kept, and the next
    // call replaces it; a test invokes it to play an opener that fails after it had seemed to
    // start.
    bool openUrl(const QUrl& url, std::function<void()> failedLater) override {
        urls.push_back(url);
        lastFailedLater = std::move(failedLater);
        return openResult;
    }
    bool startProgram(const QString& program, const QStringList& args, bool hidden) override {
        started.push_back({program, args, hidden});
        return startResult;
    }
    std::vector<QUrl> urls;
    std::vector<Started> started;
    bool openResult = true;
    bool startResult = true;
    // What the last openUrl was told to call when its opener gives up later.
    std::function<void()> lastFailedLater;
};

class FakeSystemInfo : public SystemInfo {
public:
    int osVersionCode() override { return osVersion; }
    QString dataAccessVersion() override { return dataAccess; }
    // A path that is not in the map gives a null string and adds no entry.
    QString fileVersion(const QString& path) override { return fileVersions.value(path); }
    QString windowsDir() override { return windowsFolder; }

    int osVersion = 0;
    QString dataAccess = QStringLiteral("3.40.1");
    QMap<QString, QString> fileVersions; // path -> "a.b.c.d"; others have none
    QString windowsFolder;
};

class FakeHttpClient : public HttpClient {
public:
    bool usable() override { return isUsable; }
    // Only notes the URL: no reply follows, and isBusy stays as the test left it.
    void get(const QUrl& url) override { urls.push_back(url); }
    bool busy() override {
        ++busyCalls;
        return isBusy;
    }
    std::vector<QUrl> urls;
    bool isUsable = true;
    bool isBusy = false;
    int busyCalls = 0;
};

} // namespace tv
