#pragma once
// A temporary plog.mdb made from the template, with a platform of recording fakes, for the group tests.
#include "support/FakeAccountDirectory.h"
#include "core/HandleError.h"
#include "core/Hooks.h"
#include "core/PublicDec.h"
#include "groups/Groups.h"
#include "platform/LinuxAccountDirectory.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>

namespace tv::grouptest {

struct Shown {
    QString text, title;
    bool operator==(const Shown&) const = default;
};
inline void PrintTo(const Shown& s, std::ostream* os) {
    *os << "[" << s.title.toStdString() << "] " << s.text.toStdString();
}

// Rows one per line, for readable failures.
inline std::string lines(const QStringList& l) {
    return l.join(QLatin1Char('\n')).toStdString();
}
inline QStringList sorted(QStringList l) {
    std::sort(l.begin(), l.end());
    return l;
}
// A list's entries quoted, empty ones included.
inline std::string quoted(const QStringList& l) {
    std::string s;
    for (const QString& e : l)
        s += (s.empty() ? "\"" : ", \"") + e.toStdString() + "\"";
    return s;
}

class RecordingPrompts : public Prompts {
public:
    std::vector<Shown> shown;
    Answer message(const QString& text, Buttons, Icon, const QString& title) override {
        shown.push_back({text, title});
        return Answer::Ok;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> openFileName(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> folder(const QString&, const QString&) override { return {}; }
    std::optional<QColor> color(const QColor&) override { return {}; }
};

class MemoryLog : public EventLog {
public:
    QStringList lines;
    void write(EventType, const QString& text) override { lines << text; }
};

class NoEnd : public ProgramEnd {
public:
    void end(int) override { ADD_FAILURE() << "the program was ended"; }
};

class MemorySettings : public SettingsStore {
public:
    QMap<QString, RegValue> values;
    static QString id(RegRoot r, const QString& key, const QString& name) {
        return QString::number(uint32_t(r)) + QLatin1Char('|') + key.toLower() + QLatin1Char('|') + name.toLower();
    }
    bool keyExists(RegRoot, const QString&) override { return true; }
    long createKey(RegRoot, const QString&) override { return REG_OK; }
    bool writable(RegRoot) override { return true; }
    long queryValue(RegRoot r, const QString& key, const QString& name, RegValue& out) override {
        auto it = values.find(id(r, key, name));
        if (it == values.end())
            return REG_NOT_FOUND;
        out = *it;
        return REG_OK;
    }
    long setValue(RegRoot r, const QString& key, const QString& name, const RegValue& v) override {
        values[id(r, key, name)] = v;
        return REG_OK;
    }
    long deleteKey(RegRoot, const QString&) override { return REG_OK; }
};

class GroupsTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    RecordingPrompts* prompts = nullptr;
    MemoryLog* log = nullptr;
    MemorySettings* settings = nullptr;
    FakeAccountDirectory* fake = nullptr;
    std::unique_ptr<Platform> previous;

    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        auto p = std::make_unique<Platform>();
        p->programFolder = tmp.filePath(QStringLiteral("bin")) + QLatin1Char('/');
        QDir().mkpath(p->programFolder);
        p->prompts = std::make_unique<RecordingPrompts>();
        p->eventLog = std::make_unique<MemoryLog>();
        p->settings = std::make_unique<MemorySettings>();
        p->programEnd = std::make_unique<NoEnd>();
        p->accounts = std::make_unique<FakeAccountDirectory>();
        prompts = static_cast<RecordingPrompts*>(p->prompts.get());
        log = static_cast<MemoryLog*>(p->eventLog.get());
        settings = static_cast<MemorySettings*>(p->settings.get());
        fake = static_cast<FakeAccountDirectory*>(p->accounts.get());
        previous = installPlatform(std::move(p));

        ResetPublicDec();
        UnhandledErrorCount = 0;
        RegisterGroups();
        MachineName = fake->computer;

        const QString db = tmp.filePath(QStringLiteral("plog.mdb"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TV_BIN_DIR "/tplog.mdb"), db));
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
        MainConnection = std::make_shared<db::Connection>();
        MainConnection->setConnectionString(QStringLiteral("Provider=SQLite3;Data Source=") + db);
        MainConnection->setMode(db::Mode::ShareDenyNone);
        MainConnection->open();
    }

    void TearDown() override {
        ResetPublicDec();
        SyncGroupsHook = nullptr;
        installPlatform(std::move(previous));
    }

    // The real directory of this machine in place of the fake; MachineName follows its computer name.
    LinuxAccountDirectory* useLinuxDirectory() {
        auto d = std::make_unique<LinuxAccountDirectory>();
        auto* raw = d.get();
        platform().accounts = std::move(d);
        fake = nullptr;
        MachineName = raw->computerName();
        return raw;
    }

    void setDirectoryFile(const QString& path) {
        settings->setValue(RegRoot::LocalMachine, QStringLiteral("Software\\Tallyvane\\Settings"),
                           QStringLiteral("DirectoryFile"), RegValue{RegType::String, path, 0});
    }

    void setGroupType(int gtype) {
        db().execute(QStringLiteral("Delete from StartUp"));
        db().execute(QStringLiteral("Insert into StartUp (MName, GType, GroupSync, Ver, GMPopUp) Values ('") +
                     MachineKey() + QStringLiteral("', ") + QString::number(gtype) +
                     QStringLiteral(", '0', '5.72', 1)"));
    }

    db::Connection& db() { return *MainConnection; }

    // A query's rows, each row's columns joined by "|", sorted.
    QStringList rows(const QString& sql) {
        QStringList out;
        db::Recordset rs = db().query(sql);
        for (; !rs.eof(); rs.moveNext()) {
            QStringList cols;
            for (int i = 0; i < rs.fieldCount(); ++i)
                cols << rs.value(i).toString();
            out << cols.join(QLatin1Char('|'));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    QStringList groupRows() { return rows(QStringLiteral("select GroupName from GlobalGroups")); }
    QStringList relationRows() { return rows(QStringLiteral("select GroupName, UserName from Relation")); }

    // The four group tables, for comparing before and after.
    QStringList groupTables() {
        QStringList all;
        for (const char* t : {"GlobalGroups", "CustomGroups"})
            for (const QString& r : rows(QStringLiteral("select GroupName from ") + QLatin1String(t)))
                all << QLatin1String(t) + QLatin1Char(':') + r;
        for (const char* t : {"Relation", "CustomRelation"})
            for (const QString& r : rows(QStringLiteral("select GroupName, UserName from ") + QLatin1String(t)))
                all << QLatin1String(t) + QLatin1Char(':') + r;
        return sorted(all);
    }

    void exec(const QString& sql) { db().execute(sql); }
};

} // namespace tv::grouptest
