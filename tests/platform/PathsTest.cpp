#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(Paths, TheDatabaseFolderEndsInOneSlashUnlessThereIsNone) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"/srv/tv", "/srv/tv/"}, {"/srv/tv/", "/srv/tv/"}, {"/", "/"}, {"db", "db/"}};
    for (const auto& [stored, folder] : cases)
        EXPECT_EQ(DatabaseFolder(QString::fromUtf8(stored)), QString::fromUtf8(folder)) << stored;
}

TEST(Paths, FilesAreFoundWithoutRegardToCaseAndOnlyInTheFolderGiven) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/");
    QFile(folder + QStringLiteral("STAT.mdb")).open(QIODevice::WriteOnly);
    QDir().mkpath(folder + QStringLiteral("plog.mdb")); // a folder of that name is no database
    EXPECT_EQ(FileNameInFolder(folder, QStringLiteral("stat.mdb")), QStringLiteral("STAT.mdb"));
    EXPECT_TRUE(FolderHoldsFile(folder, QStringLiteral("Stat.MDB")));
    EXPECT_FALSE(FolderHoldsFile(folder, QStringLiteral("plog.mdb")));
    EXPECT_FALSE(FolderHoldsFile(folder + QStringLiteral("missing/"), QStringLiteral("stat.mdb")));

    // No folder is never the working directory.
    const QString cwd = QDir::currentPath();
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
    ASSERT_TRUE(QFile::setPermissions(tpl, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    const QString target = dir.path() + QStringLiteral("/stat.mdb");
    ASSERT_TRUE(CopyDatabaseTemplate(tpl, target));
    EXPECT_TRUE(QFile::permissions(target) & QFile::WriteOwner);

    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly | QIODevice::Truncate));
    existing.write("data");
    existing.close();
    EXPECT_FALSE(CopyDatabaseTemplate(tpl, target));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("data"));
    EXPECT_FALSE(CopyDatabaseTemplate(dir.path() + QStringLiteral("/none.mdb"), dir.path() + QStringLiteral("/x")));
}

} // namespace
} // namespace tv
