/*
 * Checks the helpers that turn a stored path into a database folder, find files in that folder and
 * create a database from a template. The tests that touch files work in a temporary folder and
 * compare what the helpers answer with what is really on disk. Two of them change the working
 * directory or the umask, which belong to the whole process, and put the old value back as their
 * last step.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(Paths, TheDatabaseFolderEndsInOneSlashUnlessThereIsNone) {
    // An empty path stays empty: with a slash added it would name the root folder.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"/srv/tv", "/srv/tv/"}, {"/srv/tv/", "/srv/tv/"}, {"/", "/"}, {"db", "db/"}};
    for (const auto& [stored, folder] : cases)
        EXPECT_EQ(DatabaseFolder(QString::fromUtf8(stored)), QString::fromUtf8(folder)) << stored;
}

// A name is found as the file system finds it, so a name found is a name that opens: "PLOG.MDB" is not
// "plog.mdb" on a file system that tells case apart.
TEST(Paths, FilesAreFoundByTheirExactNameAndOnlyInTheFolderGiven) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/");
    // Two spellings lie side by side, so a lookup that ignored case could return the wrong one.
    QFile(folder + QStringLiteral("STAT.MDB")).open(QIODevice::WriteOnly);
    QFile(folder + QStringLiteral("stat.mdb")).open(QIODevice::WriteOnly);
    QFile(folder + QStringLiteral("PLOG.MDB")).open(QIODevice::WriteOnly);
    QDir().mkpath(folder + QStringLiteral("tplog.mdb")); // a folder of that name is no database
    EXPECT_EQ(FileNameInFolder(folder, QStringLiteral("stat.mdb")), QStringLiteral("stat.mdb"));
    // The folder is accepted without its closing slash as well.
    EXPECT_EQ(FileNameInFolder(folder.chopped(1), QStringLiteral("stat.mdb")), QStringLiteral("stat.mdb"));
    EXPECT_FALSE(FolderHoldsFile(folder, QStringLiteral("plog.mdb")));
    EXPECT_TRUE(FolderHoldsFile(folder, QStringLiteral("PLOG.MDB")));
    EXPECT_FALSE(FolderHoldsFile(folder, QStringLiteral("tplog.mdb")));
    EXPECT_FALSE(FolderHoldsFile(folder + QStringLiteral("missing/"), QStringLiteral("stat.mdb")));

    // No folder is never the working directory.
    const QString cwd = QDir::currentPath();
    // The working directory now holds a stat.mdb, so an empty folder name taken as a relative path
    // would find it and fail the next check.
    ASSERT_TRUE(QDir::setCurrent(folder));
    EXPECT_EQ(FileNameInFolder(QString(), QStringLiteral("stat.mdb")), QString());
    QDir::setCurrent(cwd);
}

TEST(Paths, ATemplateCopyIsWritableAndNeverReplacesAFile) {
    QTemporaryDir dir;
    const QString tpl = dir.path() + QStringLiteral("/tstat.mdb");
    QFile f(tpl);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("template");
    f.close();
    // The template is read-only. A copy that took over its permissions could not be written to.
    ASSERT_TRUE(QFile::setPermissions(tpl, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    const QString target = dir.path() + QStringLiteral("/stat.mdb");
    ASSERT_TRUE(CopyDatabaseTemplate(tpl, target));
    EXPECT_TRUE(QFile::permissions(target) & QFile::WriteOwner);

    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly | QIODevice::Truncate));
    existing.write("data");
    existing.close();
    // The target exists now, so the copy must fail, and the bytes read back below show that the
    // file was not emptied on the way.
    EXPECT_FALSE(CopyDatabaseTemplate(tpl, target));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("data"));
    // A missing template is reported as a failure too.
    EXPECT_FALSE(CopyDatabaseTemplate(dir.path() + QStringLiteral("/none.mdb"), dir.path() + QStringLiteral("/x")));
}

TEST(Paths, ATemplateCopyIsMadeWithTheUmask) {
    QTemporaryDir dir;
    const QString tpl = dir.path() + QStringLiteral("/tplog.mdb");
    QFile f(tpl);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A body of 200000 bytes lets the size check below notice a copy that stopped early.
    f.write(QByteArray(200000, 'x'));
    f.close();
    ASSERT_TRUE(QFile::setPermissions(tpl, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // The umask can be read only by setting it, so this call fetches the old value to restore at
    // the end.
    const mode_t before = ::umask(0);
    // The expected mode is 0666 without the bits of the mask: 027 leaves 0640, 002 leaves 0664 and
    // 077 leaves 0600. The template's own mode, 0444, must not show through.
    for (auto [mask, expected] :
         {std::pair{mode_t(027), 0640}, std::pair{mode_t(002), 0664}, std::pair{mode_t(077), 0600}}) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        // Each mask gets its own target, since the copy refuses an existing file. The number is
        // decimal, so mask 027 gives plog23.mdb.
        const QString target = dir.path() + QStringLiteral("/plog%1.mdb").arg(int(mask));
        ASSERT_TRUE(CopyDatabaseTemplate(tpl, target));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(int(st.st_mode & 0777), expected);
        EXPECT_EQ(st.st_size, 200000);
    }
    ::umask(before);
}

} // namespace
} // namespace tv
