#pragma once
// A database folder made from the templates (or an empty plog.mdb), the shared connections, and a platform
// with recording prompts, a scripted spooler and a recorded program end.
#include "core/Database.h"
#include "core/HandleError.h"
#include "core/Hooks.h"
#include "core/PublicDec.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{' << l.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace tv::testenv {

struct Shown {
    QString text;
    Buttons buttons;
    Icon icon;
    QString title;
};

class RecordingPrompts : public Prompts {
public:
    std::vector<Shown> shown;
    std::deque<Answer> answers; // for questions; a question without a queued answer fails the test

    Answer message(const QString& text, Buttons buttons, Icon icon, const QString& title) override {
        shown.push_back({text, buttons, icon, title});
        if (buttons == Buttons::Ok)
            return Answer::Ok;
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << title.toStdString();
            return Answer::No;
        }
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> openFileName(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> folder(const QString&, const QString&) override { return {}; }
    std::optional<QColor> color(const QColor&) override { return {}; }

    // Boxes of the error handler ("ErrorCode:<tag>:N<number>").
    QStringList errorCodes() const {
        QStringList out;
        for (const auto& s : shown) {
            const int at = s.text.indexOf(QLatin1String("ErrorCode:"));
            if (at >= 0)
                out << s.text.mid(at + 10).section(QLatin1Char('\r'), 0, 0);
        }
        return out;
    }
    int countTitled(const QString& title) const {
        int n = 0;
        for (const auto& s : shown)
            n += s.title == title;
        return n;
    }
};

class RecordedEnd : public ProgramEnd {
public:
    int calls = 0;
    void end(int) override { ++calls; }
};

class ScriptedSpooler : public PrinterSpooler {
public:
    bool ok = true;
    QStringList printers;
    bool enumPrinters(QStringList& names) override {
        if (ok)
            names = printers;
        return ok;
    }
};

class SchemaEnv : public ::testing::Test {
protected:
    RecordingPrompts* prompts_ = nullptr;
    RecordedEnd* end_ = nullptr;
    ScriptedSpooler* spooler_ = nullptr;
    QTemporaryDir dir_;
    std::unique_ptr<Platform> old_;
    int syncCalls_ = 0;
    db::Connection* syncedOn_ = nullptr;

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ResetPublicDec();
        UnhandledErrorCount = 0;
        auto p = std::make_unique<Platform>();
        p->programFolder = QStringLiteral(TV_BIN_DIR "/");
        auto pr = std::make_unique<RecordingPrompts>();
        auto en = std::make_unique<RecordedEnd>();
        auto sp = std::make_unique<ScriptedSpooler>();
        prompts_ = pr.get();
        end_ = en.get();
        spooler_ = sp.get();
        p->prompts = std::move(pr);
        p->programEnd = std::move(en);
        p->spooler = std::move(sp);
        old_ = installPlatform(std::move(p));
        DBFolder = dir_.path() + QStringLiteral("/db/");
        QDir().mkpath(DBFolder);
        MachineName = QStringLiteral("O'Brien-PC");
        SyncGroupsHook = [this](db::Connection& c) {
            ++syncCalls_;
            syncedOn_ = &c;
        };
    }

    void TearDown() override {
        SyncGroupsHook = nullptr;
        ResetPublicDec();
        installPlatform(std::move(old_));
        UnhandledErrorCount = 0;
    }

    QString plogPath() const { return DBFolder + QStringLiteral("plog.mdb"); }

    // plog.mdb from the template, or an empty database file; then the main connection.
    void openPlog(bool fromTemplate) {
        if (fromTemplate)
            ASSERT_TRUE(QFile::copy(QStringLiteral(TV_BIN_DIR "/tplog.mdb"), plogPath()));
        else {
            QFile f(plogPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        QFile::setPermissions(plogPath(), QFile::ReadOwner | QFile::WriteOwner);
        MainConnection = std::make_shared<db::Connection>();
        MainConnection->setConnectionString(ConnectionStringFor(QStringLiteral("plog.mdb")));
        MainConnection->setMode(db::Mode::ShareDenyNone);
        MainConnection->open();
    }

    // Opens plog.mdb and stat.mdb from the templates the way the console does.
    void openBoth() {
        ASSERT_TRUE(QFile::copy(QStringLiteral(TV_BIN_DIR "/tplog.mdb"), plogPath()));
        QFile::setPermissions(plogPath(), QFile::ReadOwner | QFile::WriteOwner);
        OpenDatabase();
        ASSERT_TRUE(MainConnection && MainConnection->isOpen());
        ASSERT_TRUE(StatConnection && StatConnection->isOpen());
    }

    static QVariant scalar(db::Connection& c, const QString& sql) {
        db::Recordset rs = c.query(sql);
        return rs.eof() ? QVariant() : rs.value(0);
    }
    static int count(db::Connection& c, const QString& sql) { return scalar(c, sql).toInt(); }
    static QStringList column(db::Connection& c, const QString& sql) {
        QStringList out;
        for (db::Recordset rs = c.query(sql); !rs.eof(); rs.moveNext())
            out << (rs.isNull(0) ? QStringLiteral("<null>") : rs.value(0).toString());
        return out;
    }
    static QStringList tables(db::Connection& c) {
        return column(c, QStringLiteral("select name from sqlite_master where type='table' and name not like "
                                        "'sqlite%' order by name"));
    }
};

} // namespace tv::testenv
