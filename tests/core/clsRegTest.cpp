/*
 * Runs clsReg against the test environment's settings store. Most tests open a key through the
 * fixture, write and read through the returned handle, and then look into the store directly, so
 * that a mistake shared by writing and reading cannot hide. Failures come in two kinds: quiet
 * ones, seen as a status, an empty text or a zero handle, and reported ones, whose message has to
 * be announced with expectReported before the failing call.
 */
#include "core/HandleError.h"
#include "core/clsReg.h"

#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tv {
namespace {

const QString kKey = QStringLiteral("Software\\Tallyvane\\Settings");

class ClsRegTest : public EnvTest {
protected:
    RegKey open(RegRoot root, const QString& key = kKey) {
        // Starting from 0 lets a test recognise an open that delivered no handle.
        RegKey h = 0;
        reg.OpenCreateRegistryKey(root, key, h);
        return h;
    }
    // Takes write permission from the folder but leaves reading and entering it. The assertion
    // inside a helper ends only the helper, not the test that called it.
    void lockMachineRoot() { ASSERT_TRUE(QFile::setPermissions(env.machineDir(), QFile::ReadOwner | QFile::ExeOwner)); }
    // The message an unexpected failure gives, with its tag and number.
    void expectReported(const QString& code) {
        // The code is captured by value because the check runs later, when the message appears and
        // this function has returned.
        env.prompts().expect(Answer::Ok, [code](const PromptRecord& r) {
            EXPECT_TRUE(r.text.contains(code)) << r.text.toStdString();
            EXPECT_EQ(r.icon, Icon::Critical);
        });
    }
    clsReg reg;
};

TEST_F(ClsRegTest, OpenCreatesAMissingKeyAndWritesReadBack) {
    EXPECT_FALSE(env.settings().keyExists(HKEY_LOCAL_MACHINE, kKey));
    const RegKey h = open(HKEY_LOCAL_MACHINE);
    ASSERT_NE(h, 0);
    EXPECT_TRUE(env.settings().keyExists(HKEY_LOCAL_MACHINE, kKey));

    // Texts that are easily damaged on the way: a trailing backslash, an empty text, a line break
    // and a letter outside ASCII.
    const QString texts[] = {QStringLiteral("C:\\Program Files\\Tallyvane\\DBLogs\\"), QString(),
                             QStringLiteral("two\r\nlines"), QStringLiteral("Português")};
    for (const QString& t : texts) {
        reg.UpdateRegStringValue(h, QStringLiteral("DBPath"), t);
        // Written as DBPath but read as dbpath and DBPATH: value names are found whatever their
        // case.
        EXPECT_EQ(reg.QueryRegStringValue(h, QStringLiteral("dbpath")), t);
        // None of the samples equals this start value, so an output that was never filled would
        // show.
        QVariant v = QStringLiteral("unchanged");
        EXPECT_EQ(reg.QueryValueEx(h, QStringLiteral("DBPATH"), v), REG_OK);
        EXPECT_EQ(v, QVariant(t));
    }
    // Another instance sees the same handle, and the value is in the store.
    clsReg other;
    // The loop's last text is the one left in the value.
    EXPECT_EQ(other.QueryRegStringValue(h, QStringLiteral("DBPath")), QStringLiteral("Português"));
    RegValue stored;
    EXPECT_EQ(env.settings().queryValue(RegRoot::LocalMachine, kKey, QStringLiteral("DBPath"), stored), REG_OK);

    reg.CloseRegKey(h);
    // A closed handle behaves like a missing value: an empty text here, a failing status below,
    // with the caller's variable left at 7.
    EXPECT_EQ(reg.QueryRegStringValue(h, QStringLiteral("DBPath")), QString());
    QVariant v = 7;
    EXPECT_NE(reg.QueryValueEx(h, QStringLiteral("DBPath"), v), REG_OK);
    EXPECT_EQ(v, QVariant(7));
    reg.UpdateRegStringValue(h, QStringLiteral("DBPath"), QStringLiteral("ignored")); // silently nothing
    EXPECT_EQ(env.prompts().records().size(), 0u);
}

TEST_F(ClsRegTest, StringReadsStopAt2048BytesWithTheNull) {
    const RegKey h = open(HKEY_CURRENT_USER);
    struct Case {
        const char* what;
        QString stored;
        QString read;
    };
    const QString e = QStringLiteral("é"); // two bytes in UTF-8
    // The text in UTF-8 and its null must together stay below 2048 bytes. 2046 + 1 = 2047 is read,
    // 2047 + 1 = 2048 is not; 1023 two-byte letters make 2046 + 1 and pass, 1024 make 2048 + 1 and
    // fail. A text that is too long reads as empty and is not cut. An embedded null ends the text
    // early, so "ab" comes back.
    const Case cases[] = {
        {"2046 bytes + null", QString(2046, QLatin1Char('a')), QString(2046, QLatin1Char('a'))},
        {"2047 bytes + null", QString(2047, QLatin1Char('a')), QString()},
        {"3000 bytes", QString(3000, QLatin1Char('a')), QString()},
        {"1023 two-byte characters", e.repeated(1023), e.repeated(1023)},
        {"1024 two-byte characters", e.repeated(1024), QString()},
        {"embedded null", QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"), QStringLiteral("ab")},
    };
    for (const auto& c : cases) {
        reg.UpdateRegStringValue(h, QStringLiteral("V"), c.stored);
        EXPECT_EQ(reg.QueryRegStringValue(h, QStringLiteral("V")), c.read) << c.what;
        QVariant v;
        EXPECT_EQ(reg.QueryValueEx(h, QStringLiteral("V"), v), REG_OK) << c.what;
        EXPECT_EQ(v.toString(), c.stored) << c.what; // the full text, whatever its length
    }
    EXPECT_EQ(reg.QueryRegStringValue(h, QStringLiteral("Missing")), QString());
}

TEST_F(ClsRegTest, QueryValueExGivesTypedValuesOrAStatus) {
    const RegKey h = open(HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\Eventlog\\System"));
    QVariant v = QStringLiteral("before");
    // A missing value gives a status and leaves the output as it was.
    EXPECT_EQ(reg.QueryValueEx(h, QStringLiteral("MaxSize"), v), REG_NOT_FOUND);
    EXPECT_EQ(v, QVariant(QStringLiteral("before")));

    ASSERT_EQ(reg.SetValueEx(h, QStringLiteral("EventLog"), REG_DWORD, 1), REG_OK);
    ASSERT_EQ(reg.QueryValueEx(h, QStringLiteral("EventLog"), v), REG_OK);
    EXPECT_EQ(v.typeId(), QMetaType::Int);
    EXPECT_EQ(v.toInt(), 1);

    // A type the console does not use: -1 and nothing changed.
    QFile f(env.settings().fileOf(RegRoot::LocalMachine));
    // Written past clsReg, since SetValueEx offers no such type. The line lands behind the
    // EventLog entry, the last thing this test stored, and so belongs to the same key.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("Blob=binary:0102\n");
    // Closing flushes the line to disk before the query looks for it.
    f.close();
    v = QStringLiteral("before");
    EXPECT_EQ(reg.QueryValueEx(h, QStringLiteral("Blob"), v), -1);
    EXPECT_EQ(v, QVariant(QStringLiteral("before")));
}

TEST_F(ClsRegTest, SetValueExConvertsToTheType) {
    const RegKey h = open(HKEY_LOCAL_MACHINE);
    struct Case {
        const char* what;
        long type;
        QVariant value;
        RegValue stored;
    };
    // Numbers end up as unsigned 32-bit values. 2.5 rounds to the even neighbour 2, -1 becomes
    // 0xFFFFFFFF, and true counts as -1 and so gives the same bits. As a string value, false is
    // stored as the word False.
    const Case cases[] = {
        {"number as text", REG_DWORD, QStringLiteral("2097152"), {RegType::DWord, {}, 2097152}},
        {"half to even", REG_DWORD, 2.5, {RegType::DWord, {}, 2}},
        {"negative", REG_DWORD, -1, {RegType::DWord, {}, 0xFFFFFFFFu}},
        {"hexadecimal", REG_DWORD, QStringLiteral("&H10"), {RegType::DWord, {}, 16}},
        {"true", REG_DWORD, true, {RegType::DWord, {}, 0xFFFFFFFFu}},
        {"number as string value", REG_SZ, 42, {RegType::String, QStringLiteral("42"), 0}},
        {"boolean as string value", REG_SZ, false, {RegType::String, QStringLiteral("False"), 0}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(reg.SetValueEx(h, QStringLiteral("V"), c.type, c.value), REG_OK) << c.what;
        RegValue v;
        ASSERT_EQ(env.settings().queryValue(RegRoot::LocalMachine, kKey, QStringLiteral("V"), v), REG_OK);
        EXPECT_EQ(v.type, c.stored.type) << c.what;
        EXPECT_EQ(v.text, c.stored.text) << c.what;
        EXPECT_EQ(v.dword, c.stored.dword) << c.what;
    }
    QVariant back;
    // The way back is signed: -5 is stored as 4294967291 and read as -5 again.
    reg.SetValueEx(h, QStringLiteral("Neg"), REG_DWORD, -5);
    ASSERT_EQ(reg.QueryValueEx(h, QStringLiteral("Neg"), back), REG_OK);
    EXPECT_EQ(back.toInt(), -5);

    // Another type writes nothing and reports success.
    EXPECT_EQ(reg.SetValueEx(h, QStringLiteral("Other"), 3, QStringLiteral("x")), REG_OK);
    RegValue none;
    EXPECT_EQ(env.settings().queryValue(RegRoot::LocalMachine, kKey, QStringLiteral("Other"), none), REG_NOT_FOUND);
}

TEST_F(ClsRegTest, UnconvertibleNumbersAreReportedAndNotWritten) {
    const RegKey h = open(HKEY_LOCAL_MACHINE);
    // The first text is no number at all; the second, 99999999999, is one but exceeds the 32-bit
    // limit of 4294967295. Each has its own number in the message.
    expectReported(QStringLiteral("ErrorCode:CR:7:N13"));
    EXPECT_NE(reg.SetValueEx(h, QStringLiteral("V"), REG_DWORD, QStringLiteral("lots")), REG_OK);
    expectReported(QStringLiteral("ErrorCode:CR:7:N6"));
    EXPECT_NE(reg.SetValueEx(h, QStringLiteral("V"), REG_DWORD, QStringLiteral("99999999999")), REG_OK);
    RegValue v;
    // Both attempts used the same name, so one look shows that neither left a value behind.
    EXPECT_EQ(env.settings().queryValue(RegRoot::LocalMachine, kKey, QStringLiteral("V"), v), REG_NOT_FOUND);
    EXPECT_EQ(UnhandledErrorCount, 2);
    ASSERT_EQ(env.eventLog().entries.size(), 2u);
    EXPECT_TRUE(env.eventLog().entries[0].text.endsWith(QStringLiteral("ErrorCode:CR:7:N13")));
}

TEST_F(ClsRegTest, MachineKeyWithoutWriteRightsOpensReadOnly) {
    {
        // The value has to be written and the key closed while the folder is still writable; the
        // later open then meets an existing key it can only read.
        const RegKey h = open(HKEY_LOCAL_MACHINE);
        reg.UpdateRegStringValue(h, QStringLiteral("FirstRun"), QStringLiteral("0"));
        reg.CloseRegKey(h);
    }
    lockMachineRoot();

    const RegKey h = open(HKEY_LOCAL_MACHINE);
    ASSERT_NE(h, 0);
    EXPECT_EQ(reg.QueryRegStringValue(h, QStringLiteral("FirstRun")), QStringLiteral("0"));
    reg.UpdateRegStringValue(h, QStringLiteral("FirstRun"), QStringLiteral("1")); // fails without a word
    // The same refused write as above, but SetValueEx hands the status to its caller, where
    // UpdateRegStringValue returns nothing.
    EXPECT_EQ(reg.SetValueEx(h, QStringLiteral("FirstRun"), REG_SZ, QStringLiteral("1")), REG_ACCESS_DENIED);
    EXPECT_EQ(reg.QueryRegStringValue(h, QStringLiteral("FirstRun")), QStringLiteral("0"));

    // A key that does not exist cannot be made: no key, reads empty, writes go nowhere.
    const RegKey missing = open(HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Print"));
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(reg.QueryRegStringValue(missing, QStringLiteral("EventLog")), QString());
    EXPECT_NE(reg.SetValueEx(missing, QStringLiteral("EventLog"), REG_DWORD, 16), REG_OK);

    // The user's own root is untouched by that.
    const RegKey user = open(HKEY_CURRENT_USER);
    reg.UpdateRegStringValue(user, QStringLiteral("ToolBar"), QStringLiteral("1"));
    EXPECT_EQ(reg.QueryRegStringValue(user, QStringLiteral("ToolBar")), QStringLiteral("1"));
    EXPECT_EQ(env.prompts().records().size(), 0u);
}

TEST_F(ClsRegTest, NoSettingsStoreIsAnErrorWithTheOperationsTag) {
    // The store goes before the first open, so the open itself is what fails and reports. The
    // query that follows with handle 0 only returns a status; no second message is announced for
    // it.
    platform().settings.reset();
    expectReported(QStringLiteral("ErrorCode:CR:5:N91"));
    RegKey h = 0;
    reg.OpenCreateRegistryKey(HKEY_LOCAL_MACHINE, kKey, h);
    EXPECT_EQ(h, 0);
    QVariant v = 1;
    EXPECT_NE(reg.QueryValueEx(h, QStringLiteral("x"), v), REG_OK);
}

} // namespace
} // namespace tv
