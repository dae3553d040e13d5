// Reading the kernel's mount table and /etc/fstab, and the questions asked of them.
#include "support/FakeMountTable.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tv {
namespace {

// Parses text in the form of the kernel's mountinfo and of fstab. The cifs entry's spaces arrive
// as the octal escape \040 and must come out as real blanks, in both source and mount point.
TEST(MountTableTest, MountInfoAndFstabLinesGiveSourcePointAndType) {
    // The count of fields before the lone "-" varies: one optional field in the first line, two in
    // the second, none in the third. Type and source therefore have to be found from the dash, not
    // from a fixed column.
    const QByteArray info =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 0:35 / /mnt/Team\\040Share rw,relatime shared:20 master:3 - cifs //nas/Team\\040Share rw,vers=3.0\n"
        "41 22 0:36 / /home/u/remote rw - fuse.sshfs u@host:/srv rw\n"
        "bad line\n";
    const std::vector<MountEntry> m = ParseMountInfo(info);
    // The line that does not fit the format is dropped, so four lines give three entries.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(m[1].mountPoint, QStringLiteral("/mnt/Team Share"));
    EXPECT_EQ(m[1].source, QStringLiteral("//nas/Team Share"));
    EXPECT_EQ(m[1].fsType, QStringLiteral("cifs"));
    EXPECT_EQ(m[2].fsType, QStringLiteral("fuse.sshfs"));

    const std::vector<MountEntry> f = ParseFstab("# comment\nUUID=1 / ext4 defaults 0 1\n/dev/sdb2 none swap sw 0 0\n"
                                                 "  //nas/data\t/mnt/nas/  cifs  noauto,nobrl 0 0\n");
    // The comment and the swap line, which has no mount point, give no entry. Leading blanks and
    // tabs between fields are accepted, and the slash ending "/mnt/nas/" is cut off.
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[1].mountPoint, QStringLiteral("/mnt/nas"));
    EXPECT_EQ(f[1].source, QStringLiteral("//nas/data"));
}

TEST(MountTableTest, NetworkPathsSplitIntoShareAndRest) {
    NetworkPath p;
    ASSERT_TRUE(SplitNetworkPath(QStringLiteral("//Server/Share/a/b/"), p));
    EXPECT_EQ(p.share, QStringLiteral("//Server/Share"));
    EXPECT_EQ(p.rest, QStringLiteral("a/b"));
    ASSERT_TRUE(SplitNetworkPath(QStringLiteral("\\\\server\\share"), p));
    EXPECT_EQ(p.rest, QString());
    // Refused in turn: a single leading slash, a server without a share, an empty server name, and
    // slashes alone.
    for (const char* no : {"/srv/x/", "//server/", "///x/y", "//"})
        EXPECT_FALSE(SplitNetworkPath(QString::fromLatin1(no), p)) << no;
}

TEST(MountTableTest, MountsAreFoundForPathsBelowThemAndThroughLinks) {
    QTemporaryDir dir;
    // The temporary folder may itself lie behind a link, so its resolved path is used for
    // comparing with resolved mount points.
    const QString root = QDir(dir.path()).canonicalPath();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/share/db")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/share"), root + QStringLiteral("/link")));
    FakeMountTable t;
    t.mount(QStringLiteral("//nas/share"), root + QStringLiteral("/share"), QStringLiteral("cifs"));
    t.configure(QStringLiteral("//nas/other"), root + QStringLiteral("/other"), QStringLiteral("cifs"));
    t.configure(QStringLiteral("//nas/share"), root + QStringLiteral("/share"), QStringLiteral("cifs"));

    EXPECT_EQ(MountPointOfShare(t, QStringLiteral("//NAS/share/")), root + QStringLiteral("/share"));
    // This share is configured but not mounted, so it has no mount point to report.
    EXPECT_EQ(MountPointOfShare(t, QStringLiteral("//nas/other")), QString());
    // The path goes through the link and ends in a folder that does not exist, yet the mount
    // behind the link is found.
    EXPECT_EQ(MountOf(t, root + QStringLiteral("/link/db/new/"))->fsType, QStringLiteral("cifs"));
    EXPECT_EQ(MountOf(t, root + QStringLiteral("/elsewhere"))->mountPoint, QStringLiteral("/"));
    EXPECT_EQ(UnmountedMountPointAbove(t, root + QStringLiteral("/other/x/y/")), root + QStringLiteral("/other"));
    // "/otherwise" begins with the text "/other" but is not below it, so a match must end at a
    // slash.
    EXPECT_EQ(UnmountedMountPointAbove(t, root + QStringLiteral("/otherwise/")), QString());
    // The share is both configured and mounted, so nothing above this path waits to be mounted.
    EXPECT_EQ(UnmountedMountPointAbove(t, root + QStringLiteral("/share/db/")), QString());
}

} // namespace
} // namespace tv
