// The checks of a new database location, on real folders with a mount table in memory.
#include "support/TestEnv.h"
#include "database/LocationPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tv {
namespace {

using Outcome = LocationPathResult::Outcome;

// Each test queues the button answers with expect(), runs the real checker through check(), then
// reads the returned result, the prompt records and the folders on disk. The order matters: the
// answer has to be in place before the checker asks.
class LocationPathTest : public EnvTest {
protected:
    // Stands in for the edit field. The checker writes to it through the callback, so a test can
    // see the corrected text as well as the returned result.
    QString field;
    // The typed text is stored first, so field still holds it when the checker never calls back.
    // The environment's database folder is passed as the current location.
    LocationPathResult check(const QString& typed) {
        field = typed;
        return CheckLocationPath({typed, env.dbFolder(), [this](const QString& p) { field = p; }});
    }
    QString at(const QString& rel) const { return env.root() + rel; }
    // The text of the only message shown, "" when none was.
    QString shown() {
        // More than one message fails the test here, so a test that prompts repeatedly either
        // calls clearRecords() between checks or reads last() instead.
        const QStringList texts = env.prompts().messageTexts();
        EXPECT_LE(texts.size(), 1) << texts.join(QLatin1Char('\n')).toStdString();
        return texts.isEmpty() ? QString() : texts.first();
    }
};

TEST_F(LocationPathTest, LengthLimitIs245Characters) {
    // 245 characters pass the length check and reach the question about the missing folder.
    QString ok = at(QStringLiteral("long/"));
    // Fills up to the limit whatever the length of the temporary root: with a prefix of 25
    // characters, 219 letters and the closing slash make 245. A root too long for this is stopped
    // by the assertion below.
    ok += QString(245 - ok.size() - 1, QLatin1Char('a')) + QLatin1Char('/');
    ASSERT_EQ(ok.size(), 245);
    // Both halves of this test end in Refused, so only the message text tells a declined question
    // from a failed length check.
    env.prompts().expect(Answer::No);
    EXPECT_EQ(check(ok).outcome, Outcome::Refused);
    EXPECT_TRUE(shown().startsWith(QStringLiteral("The folder does not exist.")));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("long"))));

    env.prompts().clearRecords();
    env.prompts().expect(Answer::Ok);
    // One more character makes 246, which is refused before any question about the folder.
    EXPECT_EQ(check(ok + QLatin1Char('b')).outcome, Outcome::Refused);
    EXPECT_TRUE(shown().startsWith(QStringLiteral("Path is too long.")));
    EXPECT_EQ(field, env.dbFolder()) << "the field gets the current folder back";
}

TEST_F(LocationPathTest, TheCurrentFolderUnderAnySpellingChangesNothing) {
    // The link reaches the same folder under another name, so comparing the path texts alone would
    // not be enough to report Unchanged.
    ASSERT_TRUE(QFile::link(env.dbFolder(), at(QStringLiteral("link"))));
    const QString current = env.dbFolder();
    // The spellings are the folder itself, without its last slash, through the link, through a
    // parent step and with a trailing dot step.
    for (const QString& typed : {current, current.chopped(1), at(QStringLiteral("link/")),
                                 env.root() + QStringLiteral("program/../db/"), current + QStringLiteral("./")}) {
        EXPECT_EQ(check(typed).outcome, Outcome::Unchanged) << typed.toStdString();
    }
    // No answer was queued for the loop: recognising the current folder must not open any prompt.
    EXPECT_TRUE(env.prompts().records().empty());
    EXPECT_EQ(field, current + QStringLiteral("./")) << "the slash was added in the field";
}

TEST_F(LocationPathTest, RefusedCharactersAndFormsNameTheCharacters) {
    // Not every entry holds a listed character: a doubled slash inside the path and three leading
    // slashes get the same message. Exactly two leading slashes are the network form and are
    // accepted as such in the share test.
    const QStringList refused = {at(QStringLiteral("a*b")),  at(QStringLiteral("a?b")),  at(QStringLiteral("a\"b")),
                                 at(QStringLiteral("a<b")),  at(QStringLiteral("a|b")),  at(QStringLiteral("a:b")),
                                 at(QStringLiteral("a\\b")), at(QStringLiteral("a//b")), QStringLiteral("C:\\Data\\"),
                                 QStringLiteral("///srv/x/")};
    for (const QString& typed : refused) {
        env.prompts().clearRecords();
        env.prompts().expect(Answer::Ok);
        EXPECT_EQ(check(typed).outcome, Outcome::Refused) << typed.toStdString();
        const PromptRecord& r = env.prompts().last();
        EXPECT_EQ(r.text, QStringLiteral("A filename cannot contain any of the following characters:\r\n"
                                         "\\ : * ? \" <> |"));
        EXPECT_EQ(r.title, QStringLiteral("Rename"));
        EXPECT_EQ(r.icon, Icon::Critical);
    }
}

TEST_F(LocationPathTest, NeitherAbsoluteNorNetworkShowsTheExample) {
    // A relative path, an empty text and the bare root are all refused with the same example text.
    for (const QString& typed : {QStringLiteral("Logs/"), QString(), QStringLiteral("/")}) {
        env.prompts().clearRecords();
        env.prompts().expect(Answer::Ok);
        EXPECT_EQ(check(typed).outcome, Outcome::Refused) << typed.toStdString();
        EXPECT_EQ(shown(), QStringLiteral("The Database Location field doesn't have a valid network or local path "
                                          "statement.\r\nPlease use proper path statement format.\r\n\r\nExample: "
                                          "/srv/tallyvane/logs/  ; //ServerName/LogShare/"));
    }
    EXPECT_EQ(field, QStringLiteral("/")) << "an empty field becomes a single slash";
}

TEST_F(LocationPathTest, AMissingFirstFolderIsAMissingDrive) {
    env.prompts().expect(Answer::Ok);
    // This path lies outside the test root and relies on the machine having no such top folder.
    // The title separates the case from a folder missing further down, which leads to an offer to
    // create it.
    EXPECT_EQ(check(QStringLiteral("/no-such-first-folder-of-tallyvane/db/")).outcome, Outcome::Refused);
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Drive Unavailable"));
}

TEST_F(LocationPathTest, AnExistingLocationThatCannotBeListedIsAnAccessError) {
    // A plain file takes the place of a parent folder, so nothing below it can be reached. The
    // result is AccessError, not the Refused of a missing folder.
    QFile f(at(QStringLiteral("file")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    env.prompts().expect(Answer::Ok);
    EXPECT_EQ(check(at(QStringLiteral("file/db/"))).outcome, Outcome::AccessError);
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("File/Folder Access Error"));
}

TEST_F(LocationPathTest, ANetworkPathIsItsMountedShareAndIsNeverMade) {
    const QString mnt = at(QStringLiteral("mnt/share"));
    // The share's folder really exists on disk; only the mount entry that ties it to the network
    // name lives in memory.
    ASSERT_TRUE(QDir().mkpath(mnt + QStringLiteral("/x")));
    env.mounts().mount(QStringLiteral("//srv/share"), mnt, QStringLiteral("cifs"));

    // Mounted: the field shows the mount point, and the network file system is warned about.
    env.prompts().expect(Answer::Yes);
    // The server is typed in capitals and without a closing slash, yet it matches the mounted
    // //srv/share. The rest of the path is put behind the mount point, so //SRV/share/x becomes
    // the mount folder plus /x/.
    LocationPathResult r = check(QStringLiteral("//SRV/share/x"));
    EXPECT_EQ(r.outcome, Outcome::Proceed);
    EXPECT_EQ(r.folder, mnt + QStringLiteral("/x/"));
    EXPECT_EQ(field, r.folder);
    EXPECT_EQ(r.networkFsType, QStringLiteral("cifs"));

    // A folder of the share that is not there, and a share that is not mounted.
    for (const QString& typed :
         {QStringLiteral("//srv/share/y/"), QStringLiteral("//srv/other/x/"), QStringLiteral("//srv/")}) {
        env.prompts().clearRecords();
        env.prompts().expect(Answer::Ok);
        EXPECT_EQ(check(typed).outcome, Outcome::Refused) << typed.toStdString();
        EXPECT_EQ(shown(), QStringLiteral("A share with that name doesn't exist on the specified server.\r\n\r\nPlease "
                                          "share the desired folder with appropriate permissions before attempting "
                                          "to point your database to the share."));
    }
    EXPECT_FALSE(QFileInfo::exists(mnt + QStringLiteral("/y")));
}

TEST_F(LocationPathTest, AMissingFolderIsMadeLevelByLevelOnlyWhenAgreed) {
    const QString path = at(QStringLiteral("a/b/c/"));
    env.prompts().expect(Answer::No);
    EXPECT_EQ(check(path).outcome, Outcome::Refused);
    // Checking the top level is enough, since b and c could not exist without a.
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("a"))));

    env.prompts().expect(Answer::Yes);
    const LocationPathResult r = check(path);
    EXPECT_EQ(r.outcome, Outcome::Proceed);
    EXPECT_EQ(r.folder, path);
    EXPECT_TRUE(QFileInfo(path).isDir());
    // The records still hold the first, declined question, so last() is read here; shown() would
    // fail on two messages.
    EXPECT_EQ(env.prompts().last().title, QStringLiteral("Folder Creation"));
}

TEST_F(LocationPathTest, BlanksAQuoteAndUmlautsAreAnOrdinaryFolder) {
    // The single quote is allowed although the double quote is refused, and the umlauts must
    // survive to the name on disk.
    const QString path = at(QStringLiteral("Neuer Ordner 'Drück' über/"));
    env.prompts().expect(Answer::Yes);
    const LocationPathResult r = check(path);
    EXPECT_EQ(r.outcome, Outcome::Proceed);
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(LocationPathTest, NothingIsMadeUnderAMountPointThatIsNotMounted) {
    const QString point = at(QStringLiteral("mnt/nas"));
    // The old folder exists on the local disk, so its refusal shows that existence is not enough.
    // Files written there would land on the local disk and be hidden once the share is mounted
    // over it.
    ASSERT_TRUE(QDir().mkpath(point + QStringLiteral("/old")));
    env.mounts().configure(QStringLiteral("//nas/data"), point, QStringLiteral("cifs"));
    for (const QString& typed : {point + QStringLiteral("/db/"), point + QStringLiteral("/old/")}) {
        env.prompts().clearRecords();
        env.prompts().expect(Answer::Ok);
        EXPECT_EQ(check(typed).outcome, Outcome::Refused);
        EXPECT_TRUE(shown().contains(QStringLiteral("which /etc/fstab names as a mount point but which is not "
                                                    "mounted")));
    }
    EXPECT_FALSE(QFileInfo::exists(point + QStringLiteral("/db")));

    // Mounted, the same folder is an ordinary one.
    env.mounts().mount(QStringLiteral("//nas/data"), point, QStringLiteral("ext4"));
    EXPECT_EQ(check(point + QStringLiteral("/old/")).outcome, Outcome::Proceed);
}

TEST_F(LocationPathTest, AFolderOrDatabaseThatCannotBeWrittenIsRefused) {
    const QString folder = at(QStringLiteral("ro/"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Read and execute stay set so the folder can still be listed; only writing is taken away,
    // which leads to the write refusal and not to an access error.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    env.prompts().expect(Answer::Ok);
    EXPECT_EQ(check(folder).outcome, Outcome::Refused);
    EXPECT_TRUE(shown().startsWith(QStringLiteral("Tallyvane cannot write to ") + folder));

    const QString other = at(QStringLiteral("rofile/"));
    ASSERT_TRUE(QDir().mkpath(other));
    // Here the folder itself is writable and only the database file in it is read-only, so the
    // file has to be tested separately.
    ASSERT_TRUE(QFile::copy(env.programFolder() + QStringLiteral("tstat.mdb"), other + QStringLiteral("stat.mdb")));
    QFile::setPermissions(other + QStringLiteral("stat.mdb"), QFile::ReadOwner | QFile::ReadOther);
    env.prompts().clearRecords();
    env.prompts().expect(Answer::Ok);
    EXPECT_EQ(check(other).outcome, Outcome::Refused);
    EXPECT_TRUE(shown().startsWith(QStringLiteral("Tallyvane cannot write to ") + other));
}

TEST_F(LocationPathTest, ANetworkFileSystemIsWarnedAboutWithNoAsTheDefault) {
    const QString mnt = at(QStringLiteral("nfs"));
    ASSERT_TRUE(QDir().mkpath(mnt + QStringLiteral("/db")));
    // The location is typed as a plain local path below the mount point, so the warning must come
    // from the mount entry and not from the form of the path.
    env.mounts().mount(QStringLiteral("server:/export"), mnt, QStringLiteral("nfs4"));
    env.prompts().expect(Answer::No);
    EXPECT_EQ(check(mnt + QStringLiteral("/db/")).outcome, Outcome::Refused);
    const PromptRecord& r = env.prompts().last();
    // No is the preselected button, so a hasty Enter does not accept a network file system.
    EXPECT_EQ(r.buttons, Buttons::YesNoDefaultNo);
    EXPECT_TRUE(r.text.contains(QStringLiteral("(nfs4)")));
    EXPECT_TRUE(r.text.contains(QStringLiteral("\"nobrl\"")));
}

} // namespace
} // namespace tv
