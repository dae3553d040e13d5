// Looking at a folder's database before it is joined: what can serve is accepted, anything else is turned down
// with its reason, and the look leaves the folder as it was.
#include "support/OldVersionFixtures.h"
#include "support/TestEnv.h"
#include "core/JoinCheck.h"
#include "core/Translator.h"
#include "platform/Db.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <functional>
#include <memory>
#include <sqlite3.h>

using namespace tv;

namespace {

// Puts plog.mdb or its folder into one state after another and compares the answer of
// CheckDatabaseToJoin with the expected JoinRefusal. A snapshot of the folder before and after
// each call shows whether the look left a trace. Every case starts from newly installed databases,
// and locks and permissions are undone at its end so that the next one can install again. A second
// test checks the wording that JoinRefusalMessage gives for each refusal.
class JoinCheckTest : public EnvTest {
protected:
    QString plog() const { return env.dbFolder() + QStringLiteral("plog.mdb"); }
    void overwrite(const QByteArray& bytes) {
        QFile f(plog());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Opens without the create flag, so plog.mdb must already exist. It uses SQLite directly, past
    // the console's own connection class.
    void run(const char* sql) {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(plog()).constData(), &h, SQLITE_OPEN_READWRITE, nullptr), 0);
        EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
        sqlite3_close(h);
    }
    // Every file of the folder with its size and time, to see that the look changed nothing.
    QStringList folderState() {
        // Sorting by name makes two snapshots comparable. A new file changes the list, and a
        // rewrite that keeps the size still shows in the time, taken in milliseconds.
        QStringList out;
        for (const QFileInfo& fi : QDir(env.dbFolder()).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
            out << QStringLiteral("%1 %2 %3")
                       .arg(fi.fileName())
                       .arg(fi.size())
                       .arg(fi.lastModified().toMSecsSinceEpoch());
        return out;
    }
};

TEST_F(JoinCheckTest, EachKindOfFolderGetsItsAnswerAndIsLeftAsItWas) {
    // Declared outside the cases so that the exclusive hold outlives prepare and lasts through the
    // check.
    std::unique_ptr<db::Connection> holder;
    const struct Case {
        const char* name;
        std::function<void()> prepare;
        JoinRefusal expected;
    } cases[] = {
        {"a database of the console", [] {}, JoinRefusal::None},
        {"a read-only plog.mdb (opened read-only later)",
         [this] { QFile::setPermissions(plog(), QFile::ReadOwner | QFile::ReadGroup); }, JoinRefusal::None},
        {"a database of an older format",
         [this] {
             // The helper returns an error text; an empty one means the old file was written.
             ASSERT_EQ(fixtures::WriteOldVersion(env.programFolder() + QStringLiteral("tplog.mdb"), plog(),
                                                 fixtures::OldVersion::Below53Of5),
                       QString());
         },
         JoinRefusal::None},
        {"held exclusively by another user",
         [this, &holder] {
             // Files that this open makes exist before the snapshot, so they do not count as
             // changes.
             holder = std::make_unique<db::Connection>();
             holder->open(plog(), db::Mode::ShareExclusive);
         },
         JoinRefusal::InUse},
        {"random bytes", [this] { overwrite(QByteArray(8192, '\x5a')); }, JoinRefusal::Damaged},
        {"cut short",
         [this] {
             // 4000 jobs make the file large enough for the cut to take away many pages.
             run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) INSERT INTO "
                 "PrintJobs (UID, PrintUser, DocName, PagesPrinted) SELECT 'J' || i, 'user' || (i % 50), "
                 "'a document with a long enough name ' || i, i % 9 FROM n");
             QFile f(plog());
             // Keeps the first two thirds, for example 200,000 of 300,000 bytes. Unlike the random
             // bytes, the file still begins with a valid header, so the damage lies in the pages
             // that are gone.
             ASSERT_TRUE(f.resize(f.size() * 2 / 3));
         },
         JoinRefusal::Damaged},
        {"an empty file", [this] { overwrite(QByteArray()); }, JoinRefusal::NotOurs},
        {"another program's database",
         [this] {
             QFile::remove(plog());
             // run does not create files, but SQLite accepts an empty one as a new database, so an
             // empty file is made for it first.
             QFile f(plog());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.close();
             run("create table Invoices (Number integer, Customer text)");
         },
         JoinRefusal::NotOurs},
        {"a folder that cannot be written",
         [this] {
             // Everyone keeps read and search permission, so plog.mdb can still be read; the
             // missing write permission on the folder is the only obstacle.
             QFile::setPermissions(env.dbFolder(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                       QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
         },
         JoinRefusal::NoAccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(env.installDatabases());
        // A lock file left from an earlier case would be in both snapshots and hide one that the
        // check itself leaves behind.
        QFile::remove(env.dbFolder() + QStringLiteral("plog.ldb"));
        c.prepare();
        const QStringList before = folderState();
        EXPECT_EQ(CheckDatabaseToJoin(env.dbFolder()), c.expected);
        EXPECT_EQ(folderState(), before);
        // Ends the hold of the InUse case; in the others there is nothing to release. The folder
        // then gets its write permission back, without which the next case could not replace the
        // files.
        holder.reset();
        QFile::setPermissions(env.dbFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(plog(), QFile::ReadOwner | QFile::WriteOwner);
    }
}

TEST_F(JoinCheckTest, TheMessageNamesTheFolderAndTheReasonAndSaysNothingWasSaved) {
    // Without a refusal there is no message, so the text is empty.
    EXPECT_EQ(JoinRefusalMessage(JoinRefusal::None, QStringLiteral("/srv/tv/")), QString());
    // Each reason is only a part of the message; the opening with the folder and the closing
    // advice are the same for all four.
    const std::pair<JoinRefusal, const char*> cases[] = {
        {JoinRefusal::InUse, "held exclusively by another program"},
        {JoinRefusal::Damaged, "damaged or is not a database"},
        {JoinRefusal::NotOurs, "a database of another program"},
        {JoinRefusal::NoAccess, "cannot write to this folder"},
    };
    for (const auto& [refusal, reason] : cases) {
        const QString text = JoinRefusalMessage(refusal, QStringLiteral("/srv/tv/"));
        EXPECT_TRUE(text.startsWith(QStringLiteral("'/srv/tv/' cannot be joined"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(reason))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("Nothing has been saved. Please choose another folder, or create a "
                                                 "new database.")));
    }
}

} // namespace
