/*
 * Checks a settings store that keeps registry-style keys and typed values in text files, one
 * registry.ini in a folder for each root. Values go in through one store and are read back through
 * it, through a second store on the same folders, or as raw bytes of the file; some tests start
 * from a file written by hand instead. The fixture gives each test fresh folders and catches Qt's
 * messages while it runs, so that refused writes can be counted by their warnings. Permissions,
 * outside changes and environment variables are altered on purpose, and the store has to follow
 * them.
 */
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tv {
namespace {

// The inner key most tests write to. Its levels are parted by backslashes, doubled here only for
// the C++ literal.
const QString kKey = QStringLiteral("Software\\Tallyvane\\Settings");

// Gives empty bytes for a file that cannot be opened, so a missing file and an empty one look
// alike to the caller.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The QFile closes when it goes out of scope, so the data is in the file before the caller creates
// or queries a store. ASSERT_TRUE needs a function returning void and ends just this helper, not
// the test that called it.
void writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Collects what the store logs, to see that a refused write says so once.
QStringList& warnings() {
    // A Qt message handler is a plain function and cannot reach the fixture, so the list is
    // static. It outlives each test, which is why SetUp clears it.
    static QStringList w;
    return w;
}
// While this handler is installed, messages of other types are swallowed.
void collect(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type == QtWarningMsg)
        warnings() << msg;
}

// Gives each test a machine folder and a user folder of its own and redirects Qt's messages for as
// long as the test runs.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine = dir.path() + QStringLiteral("/machine/");
        user = dir.path() + QStringLiteral("/user/");
        QDir().mkpath(machine);
        QDir().mkpath(user);
        warnings().clear();
        // The handler counts for the whole process, so the one it replaces is kept for TearDown.
        previous = qInstallMessageHandler(collect);
    }
    void TearDown() override {
        qInstallMessageHandler(previous);
        // A test may have taken the write bit from this folder. It has to be back before the
        // QTemporaryDir is destroyed, which happens after TearDown, or the files inside could not
        // be deleted.
        QFile::setPermissions(machine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Each call makes a new store on the same two folders, so a second one knows nothing of the
    // first except through the files.
    FileSettingsStore store() { return FileSettingsStore(machine, user); }

    QTemporaryDir dir;
    // Both end in a slash, so a file name can be appended directly.
    QString machine, user;
    QtMessageHandler previous = nullptr;
};

// Writes the whole table under one key and reads it back through another store, so a value that
// spoiled its neighbour's line would show as well.
TEST_F(SettingsStoreTest, TextsAndNumbersSurviveTheFile) {
    struct Case {
        const char* what;
        QString name;
        RegValue value;
    };
    // Most of these would break a plain line of name=type:text: line ends would split it, outer
    // blanks could be trimmed, and a name beginning with ";" or "[" would read as a comment or a
    // section. Backslash sequences already in the text, such as \n and \x0041, must stay as typed
    // and not be decoded. The empty name stands for a key's default value, and the last number is
    // the largest that fits in 32 bits.
    const Case cases[] = {
        {"plain", QStringLiteral("FirstRun"), {RegType::String, QStringLiteral("0"), 0}},
        {"empty", QStringLiteral("Empty"), {RegType::String, QString(), 0}},
        {"folder with backslashes", QStringLiteral("DBPath"), {RegType::String, QStringLiteral("C:\\Tv\\DBLogs\\"), 0}},
        {"line breaks and tabs", QStringLiteral("Multi"), {RegType::String, QStringLiteral("a\r\nb\nc\td\r"), 0}},
        {"looks like syntax",
         QStringLiteral("Tricky"),
         {RegType::String, QStringLiteral("x=sz:y [z] ; # \\n \\x0041 %41"), 0}},
        {"blanks at both ends", QStringLiteral("Blanks"), {RegType::String, QStringLiteral("  padded  "), 0}},
        {"embedded null",
         QStringLiteral("Nul"),
         {RegType::String, QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"), 0}},
        {"non-latin", QStringLiteral("Language"), {RegType::String, QStringLiteral("Português – 日本語"), 0}},
        {"name with = and ;", QStringLiteral(";odd=name "), {RegType::String, QStringLiteral("v"), 0}},
        {"name like a section", QStringLiteral("[x]"), {RegType::String, QStringLiteral("v"), 0}},
        {"default value", QString(), {RegType::String, QStringLiteral("default"), 0}},
        {"dword zero", QStringLiteral("Zero"), {RegType::DWord, QString(), 0}},
        {"dword", QStringLiteral("MaxSize"), {RegType::DWord, QString(), 2097152}},
        {"dword top", QStringLiteral("Top"), {RegType::DWord, QString(), 0xFFFFFFFFu}},
    };
    {
        auto s = store();
        for (const auto& c : cases)
            ASSERT_EQ(s.setValue(RegRoot::LocalMachine, kKey, c.name, c.value), REG_OK) << c.what;
    }
    auto fresh = store(); // reads only what reached the file
    for (const auto& c : cases) {
        // A new value for each query, so nothing left from the case before can pass for a result.
        RegValue v;
        ASSERT_EQ(fresh.queryValue(RegRoot::LocalMachine, kKey, c.name, v), REG_OK) << c.what;
        EXPECT_EQ(v.type, c.value.type) << c.what;
        EXPECT_EQ(v.text, c.value.text) << c.what;
        // Type, text and number are compared for every case, so the part a type does not use must
        // come back empty or zero.
        EXPECT_EQ(v.dword, c.value.dword) << c.what;
    }
}

TEST_F(SettingsStoreTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    auto s = store();
    ASSERT_EQ(
        s.setValue(RegRoot::CurrentUser, kKey, QStringLiteral("ToolBar"), {RegType::String, QStringLiteral("1"), 0}),
        REG_OK);
    // The same key in other letter case and with a closing backslash, and the same name in
    // capitals: this must replace the first value, not add a second.
    ASSERT_EQ(s.setValue(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\tallyvane\\SETTINGS\\"),
                         QStringLiteral("TOOLBAR"), {RegType::String, QStringLiteral("0"), 0}),
              REG_OK);
    RegValue v;
    ASSERT_EQ(s.queryValue(RegRoot::CurrentUser, QStringLiteral("software\\TALLYVANE\\settings"),
                           QStringLiteral("toolbar"), v),
              REG_OK);
    EXPECT_EQ(v.text, QStringLiteral("0"));

    const QString file = QString::fromUtf8(readAll(s.fileOf(RegRoot::CurrentUser)));
    // Section and name keep the spelling of the first write, although the second one used another.
    EXPECT_TRUE(file.contains(QStringLiteral("[Software\\Tallyvane\\Settings]"))) << file.toStdString();
    EXPECT_TRUE(file.contains(QStringLiteral("ToolBar=sz:0"))) << file.toStdString();
    // Without its first letter and ignoring case, the pattern matches both ToolBar= and TOOLBAR=,
    // so a count of one shows that the old line was replaced.
    EXPECT_EQ(file.count(QStringLiteral("oolbar="), Qt::CaseInsensitive), 1) << file.toStdString();
}

TEST_F(SettingsStoreTest, KeysNestAndRootsAreSeparate) {
    auto s = store();
    // One call creates the whole path, so the levels above exist afterwards without being created
    // one by one.
    ASSERT_EQ(s.createKey(RegRoot::LocalMachine, QStringLiteral("SYSTEM\\Services\\Tallyvane\\Parameters")), REG_OK);
    EXPECT_TRUE(s.keyExists(RegRoot::LocalMachine, QStringLiteral("system\\services")));
    EXPECT_TRUE(s.keyExists(RegRoot::LocalMachine, QStringLiteral("SYSTEM\\Services\\Tallyvane\\Parameters")));
    EXPECT_FALSE(s.keyExists(RegRoot::LocalMachine, QStringLiteral("SYSTEM\\Services\\Other")));
    // The same path under the other root is untouched.
    EXPECT_FALSE(s.keyExists(RegRoot::CurrentUser, QStringLiteral("SYSTEM\\Services")));

    RegValue v;
    // A missing value in an existing key and a missing key give the same code, so a caller must
    // use keyExists to tell them apart.
    EXPECT_EQ(s.queryValue(RegRoot::LocalMachine, QStringLiteral("SYSTEM\\Services"), QStringLiteral("x"), v),
              REG_NOT_FOUND);
    EXPECT_EQ(s.queryValue(RegRoot::LocalMachine, QStringLiteral("Nowhere"), QStringLiteral("x"), v), REG_NOT_FOUND);

    ASSERT_EQ(s.setValue(RegRoot::LocalMachine, QStringLiteral("SYSTEM\\Services\\Tallyvane\\Parameters"),
                         QStringLiteral("Application"), {RegType::String, QStringLiteral("/opt/spoolward"), 0}),
              REG_OK);
    // Deleting a key takes its subkeys and their values along, here Parameters with its
    // Application value.
    EXPECT_EQ(s.deleteKey(RegRoot::LocalMachine, QStringLiteral("system\\SERVICES\\tallyvane")), REG_OK);
    EXPECT_FALSE(s.keyExists(RegRoot::LocalMachine, QStringLiteral("SYSTEM\\Services\\Tallyvane")));
    EXPECT_FALSE(s.keyExists(RegRoot::LocalMachine, QStringLiteral("SYSTEM\\Services\\Tallyvane\\Parameters")));
    // The parent stays even though its only child is gone and no call ever created it by itself.
    EXPECT_TRUE(s.keyExists(RegRoot::LocalMachine, QStringLiteral("SYSTEM\\Services")));
    // Deleting what is no longer there is reported, not passed over as success.
    EXPECT_EQ(s.deleteKey(RegRoot::LocalMachine, QStringLiteral("SYSTEM\\Services\\Tallyvane")), REG_NOT_FOUND);
    EXPECT_NE(s.deleteKey(RegRoot::LocalMachine, QString()), REG_OK); // never the whole root
    EXPECT_TRUE(s.keyExists(RegRoot::LocalMachine, QStringLiteral("SYSTEM")));
}

TEST_F(SettingsStoreTest, ReadOnlyRootRefusesWritesAndKeepsItsFile) {
    {
        // The file has to exist before the folder is locked, so a first store writes it and goes
        // out of scope.
        auto s = store();
        ASSERT_EQ(s.setValue(RegRoot::LocalMachine, kKey, QStringLiteral("DBPath"),
                             {RegType::String, QStringLiteral("/db/"), 0}),
                  REG_OK);
    }
    const QString file = machine + QStringLiteral("registry.ini");
    // The bytes before the refused writes, compared with the file at the end of the test.
    const QByteArray before = readAll(file);
    // No write bit at all: read-only even for root, as the tests run.
    ASSERT_TRUE(
        QFile::setPermissions(machine, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));

    auto s = store();
    EXPECT_FALSE(s.writable(RegRoot::LocalMachine));
    EXPECT_TRUE(s.writable(RegRoot::CurrentUser));
    EXPECT_EQ(
        s.setValue(RegRoot::LocalMachine, kKey, QStringLiteral("DBPath"), {RegType::String, QStringLiteral("/x/"), 0}),
        REG_ACCESS_DENIED);
    // Asking writable() above logged nothing; the one warning comes from the refused setValue.
    EXPECT_EQ(warnings().size(), 1);
    EXPECT_EQ(s.createKey(RegRoot::LocalMachine, QStringLiteral("New")), REG_ACCESS_DENIED);
    EXPECT_EQ(s.deleteKey(RegRoot::LocalMachine, kKey), REG_ACCESS_DENIED);
    // One warning for each refused write: setValue, createKey and deleteKey make three.
    EXPECT_EQ(warnings().size(), 3);
    // An existing key still opens, and reads go on.
    EXPECT_EQ(s.createKey(RegRoot::LocalMachine, kKey), REG_OK);
    RegValue v;
    ASSERT_EQ(s.queryValue(RegRoot::LocalMachine, kKey, QStringLiteral("DBPath"), v), REG_OK);
    EXPECT_EQ(v.text, QStringLiteral("/db/"));
    // Not one byte may differ: a refused change must not reach the file, not even as a rewrite
    // with equal content.
    EXPECT_EQ(readAll(file), before);
}

TEST_F(SettingsStoreTest, WritabilityOfFoldersAndFiles) {
    const QString locked = dir.path() + QStringLiteral("/locked/");
    QDir().mkpath(locked);
    // No write bit, so nothing can be created inside this folder.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));

    // A missing root is made on the first write when the folder above it allows.
    FileSettingsStore fresh(dir.path() + QStringLiteral("/new/deeper/"), locked + QStringLiteral("sub/"));
    // Two levels of this path are missing, so the answer has to come from the nearest folder that
    // exists. Asking first and writing next shows that the answer holds.
    EXPECT_TRUE(fresh.writable(RegRoot::LocalMachine));
    EXPECT_EQ(fresh.createKey(RegRoot::LocalMachine, kKey), REG_OK);
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/new/deeper/registry.ini")));
    // The folder "sub" does not exist and its parent is locked, so it could not be made on a first
    // write.
    EXPECT_FALSE(fresh.writable(RegRoot::CurrentUser));
    EXPECT_EQ(fresh.createKey(RegRoot::CurrentUser, kKey), REG_ACCESS_DENIED);

    // A file without write bits in a writable folder is read-only too.
    auto s = store();
    ASSERT_EQ(s.createKey(RegRoot::CurrentUser, kKey), REG_OK);
    // The permission is taken away after this store has already written the file, so the store
    // must look again and not rely on its earlier success.
    ASSERT_TRUE(QFile::setPermissions(s.fileOf(RegRoot::CurrentUser), QFile::ReadOwner));
    EXPECT_FALSE(s.writable(RegRoot::CurrentUser));
    EXPECT_EQ(
        s.setValue(RegRoot::CurrentUser, kKey, QStringLiteral("ToolBar"), {RegType::String, QStringLiteral("1"), 0}),
        REG_ACCESS_DENIED);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Starts from a file as a person might leave it and checks both what is read from it and what is
// still there after the store writes one more value.
TEST_F(SettingsStoreTest, HandEditedLinesSurviveARewrite) {
    writeAll(machine + QStringLiteral("registry.ini"), "; kept comment\n"
                                                       "[Software\\Tallyvane\\Settings]\n"
                                                       "# another comment\n"
                                                       "  DBPath = sz:/srv/tallyvane/\n"
                                                       "Blob=binary:00ff\n"
                                                       "Count=dword:0x10\n"
                                                       "DBPath=sz:/srv/later/\n");
    auto s = store();
    RegValue v;
    ASSERT_EQ(s.queryValue(RegRoot::LocalMachine, kKey, QStringLiteral("dbpath"), v), REG_OK);
    EXPECT_EQ(v.text, QStringLiteral("/srv/later/")); // a repeated name: the later line holds
    ASSERT_EQ(s.queryValue(RegRoot::LocalMachine, kKey, QStringLiteral("Count"), v), REG_OK);
    // The number was given as 0x10 and is read as hexadecimal, hence 16.
    EXPECT_EQ(v.dword, 16u);
    ASSERT_EQ(s.queryValue(RegRoot::LocalMachine, kKey, QStringLiteral("Blob"), v), REG_OK);
    // A value with an unknown type tag is still found, but it comes back with type None. Its line
    // must nevertheless survive the write below.
    EXPECT_EQ(v.type, RegType::None);

    ASSERT_EQ(
        s.setValue(RegRoot::LocalMachine, kKey, QStringLiteral("FirstRun"), {RegType::String, QStringLiteral("0"), 0}),
        REG_OK);
    // Read after the store has rewritten the file, so the checks see what a rewrite keeps.
    const QByteArray file = readAll(machine + QStringLiteral("registry.ini"));
    for (const char* kept : {"; kept comment", "# another comment", "Blob=binary:00ff", "FirstRun=sz:0"})
        EXPECT_TRUE(file.contains(kept)) << kept << "\n" << file.toStdString();
    // The replacement is atomic: nothing is left beside the file.
    EXPECT_EQ(QDir(machine).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("registry.ini")});
}

// Lines that are not UTF-8 (a Linux folder name may be any bytes) keep their bytes when another value is written;
// only the value that is written is set down anew.
TEST_F(SettingsStoreTest, BytesThatAreNotUtf8SurviveAWriteOfAnotherValue) {
    // In each of these a byte such as 0xE9 stands where UTF-8 would need further bytes after it,
    // or is 0xFF or 0xFE, which UTF-8 never uses. Decoding the file to text and encoding it again
    // would replace such bytes for good.
    const QByteArray kept[] = {
        QByteArray("DBPath=sz:/srv/caf\xe9/logs/"),   // Latin-1 in a value
        QByteArray("; r\xe9sum\xe9 of the set-up"),   // in a comment
        QByteArray("Raw=binary:\xff\xfe\x01"),        // in a value of a type this reader does not know
        QByteArray("[Software\\Tallyvane\\Caf\xe9]"), // in a key's name
        QByteArray("Old\xe9=sz:x"),                   // in a value's name
    };
    // The fourth piece opens a new section, so the last line belongs to that key and not to
    // Settings.
    writeAll(machine + QStringLiteral("registry.ini"), QByteArray("[Software\\Tallyvane\\Settings]\n") + kept[0] +
                                                           "\n" + kept[1] + "\n" + kept[2] + "\n" + kept[3] + "\n" +
                                                           kept[4] + "\n");
    auto s = store();
    // Two writes, so the odd lines have to survive two changes to the file: one adds a value to an
    // existing key in the middle, the other creates a new key.
    ASSERT_EQ(s.setValue(RegRoot::LocalMachine, kKey, QStringLiteral("FirstRun"), {RegType::String, "0", 0}), REG_OK);
    ASSERT_EQ(s.setValue(RegRoot::LocalMachine, QStringLiteral("Software\\Other"), QStringLiteral("N"),
                         {RegType::DWord, QString(), 7}),
              REG_OK);
    const QByteArray file = readAll(machine + QStringLiteral("registry.ini"));
    // The line end is part of the search, so bytes added after the kept text would be noticed too.
    for (const QByteArray& line : kept)
        EXPECT_TRUE(file.contains(line + "\n")) << line.toStdString() << "\n" << file.toStdString();
    EXPECT_TRUE(file.contains("FirstRun=sz:0\n"));
    EXPECT_TRUE(file.contains("N=dword:7\n"));

    // The value itself, once written, is written as given.
    ASSERT_EQ(s.setValue(RegRoot::LocalMachine, kKey, QStringLiteral("DBPath"), {RegType::String, "/srv/b/", 0}),
              REG_OK);
    const QByteArray after = readAll(machine + QStringLiteral("registry.ini"));
    // Here the old bytes must go, because this very value was replaced, while the comment with its
    // odd bytes remains.
    EXPECT_FALSE(after.contains(kept[0]));
    EXPECT_TRUE(after.contains("DBPath=sz:/srv/b/\n"));
    EXPECT_TRUE(after.contains(kept[1] + "\n"));
}

// The file is read once and held; it is read again only after it changed on disk, whoever changed it. 16k values
// used to take seconds, each lookup searching every line before it and each query reading the whole file again.
TEST_F(SettingsStoreTest, TheFileIsReadOnceAndAgainOnlyWhenItChanged) {
    // Enough values that searching line by line, or reading the file for each query, would be
    // plainly slow.
    constexpr int kValues = 16384;
    QByteArray data("[Software\\Tallyvane\\Settings]\n");
    for (int i = 0; i < kValues; ++i)
        data += "V" + QByteArray::number(i) + "=sz:value " + QByteArray::number(i) + "\n";
    writeAll(machine + QStringLiteral("registry.ini"), data);
    auto s = store();
    RegValue v;
    for (int i = 0; i < kValues; ++i) {
        // The file spells the names with a capital V and the query uses a small one, so each
        // lookup also has to ignore case.
        ASSERT_EQ(s.queryValue(RegRoot::LocalMachine, kKey, QStringLiteral("v%1").arg(i), v), REG_OK);
        ASSERT_EQ(v.text, QStringLiteral("value %1").arg(i));
    }
    EXPECT_TRUE(s.keyExists(RegRoot::LocalMachine, QStringLiteral("software\\tallyvane")));
    // 16384 queries and one keyExists together cost a single read of the file.
    EXPECT_EQ(s.reads(), 1);

    // Its own write is held without reading the file back.
    ASSERT_EQ(s.setValue(RegRoot::LocalMachine, kKey, QStringLiteral("V5"), {RegType::String, "five", 0}), REG_OK);
    ASSERT_EQ(s.queryValue(RegRoot::LocalMachine, kKey, QStringLiteral("V5"), v), REG_OK);
    EXPECT_EQ(v.text, QStringLiteral("five"));
    // Still one: the store must not take its own write for a change made by someone else.
    EXPECT_EQ(s.reads(), 1);

    // Another program's write is seen at the next query.
    auto other = store();
    ASSERT_EQ(other.setValue(RegRoot::LocalMachine, kKey, QStringLiteral("V6"), {RegType::String, "six", 0}), REG_OK);
    ASSERT_EQ(s.queryValue(RegRoot::LocalMachine, kKey, QStringLiteral("V6"), v), REG_OK);
    EXPECT_EQ(v.text, QStringLiteral("six"));
    // The value this store wrote earlier is still there, so the other store changed V6 on top of
    // the current file and did not drop V5.
    ASSERT_EQ(s.queryValue(RegRoot::LocalMachine, kKey, QStringLiteral("V5"), v), REG_OK);
    EXPECT_EQ(v.text, QStringLiteral("five"));
    // One more read for the outside change. The two queries after it share that read.
    EXPECT_EQ(s.reads(), 2);

    // A file removed by hand is no longer answered from memory.
    QFile::remove(machine + QStringLiteral("registry.ini"));
    // The missing file has to be noticed at the query itself, and its values are then reported as
    // not found.
    EXPECT_EQ(s.queryValue(RegRoot::LocalMachine, kKey, QStringLiteral("V6"), v), REG_NOT_FOUND);
    EXPECT_FALSE(s.keyExists(RegRoot::LocalMachine, kKey));
}

TEST_F(SettingsStoreTest, DefaultRootsFollowTheEnvironment) {
    // Saved before anything is changed, because the environment is shared by the whole process.
    // qgetenv gives a null array for a variable that is not set, which the loop at the end relies
    // on.
    const QByteArray saved[] = {qgetenv("TALLYVANE_MACHINE_DIR"), qgetenv("TALLYVANE_USER_DIR"),
                                qgetenv("XDG_CONFIG_HOME"), qgetenv("HOME")};
    // These two name the folders outright and win over the defaults, so they must be absent while
    // the defaults are checked.
    qunsetenv("TALLYVANE_MACHINE_DIR");
    qunsetenv("TALLYVANE_USER_DIR");
    qputenv("HOME", "/home/someone");
    qputenv("XDG_CONFIG_HOME", "/xdg");
    EXPECT_EQ(FileSettingsStore::defaultMachineDir(), QStringLiteral("/etc/tallyvane/"));
    EXPECT_EQ(FileSettingsStore::defaultUserDir(), QStringLiteral("/xdg/tallyvane/"));
    qputenv("XDG_CONFIG_HOME", "relative");
    // XDG_CONFIG_HOME counts only as an absolute path. With "relative" the folder falls back to
    // .config below HOME.
    EXPECT_EQ(FileSettingsStore::defaultUserDir(), QStringLiteral("/home/someone/.config/tallyvane/"));
    qputenv("TALLYVANE_MACHINE_DIR", "/tmp/m");
    qputenv("TALLYVANE_USER_DIR", "/tmp/u/");
    // A slash is added where the variable has none, and the user folder's own slash is not
    // doubled.
    EXPECT_EQ(FileSettingsStore::defaultMachineDir(), QStringLiteral("/tmp/m/"));
    EXPECT_EQ(FileSettingsStore::defaultUserDir(), QStringLiteral("/tmp/u/"));
    // In the same order as the saved values, since the loop pairs them by index.
    const char* names[] = {"TALLYVANE_MACHINE_DIR", "TALLYVANE_USER_DIR", "XDG_CONFIG_HOME", "HOME"};
    // A variable that was not set is removed again, not set to an empty text, which code can tell
    // apart.
    for (int i = 0; i < 4; ++i)
        saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
}

} // namespace
} // namespace tv
