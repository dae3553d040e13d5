// The export's save dialog: the paths it accepts, its default name and folder, and the offer to keep a new
// default folder.
#include "support/TestEnv.h"

#include "core/HandleError.h"
#include "platform/Platform.h"
#include "reports/screen/modSaveDialog.h"
#include "windows/CommonDialog.h"
#include "windows/QtPlatform.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

namespace tv {
namespace {

// Checks the export save dialog by running it against a temporary home folder, a settings store
// and prompts whose answers are queued beforehand. The first tests feed paths and clock times
// straight to the helpers. The later ones queue answers, call ShowExportSaveDialog, then compare
// the recorded prompts, the dialog's file name and the saved default folder. The last test swaps
// the scripted save dialog for the real Qt one, and a timer types names into it. Answers must be
// queued before the call, because the call does not return until the dialogs are answered.
class ExportDialogTest : public EnvTest {
protected:
    // Folder paths, each ending in "/". d and e differ only in the case of one letter, so on a
    // case-sensitive file system they are two folders.
    QString home, d, e;
    QByteArray savedHome;
    CommonDialog dialog;

    void SetUp() override {
        savedHome = qgetenv("HOME");
        home = env.root() + QStringLiteral("home/");
        d = env.root() + QStringLiteral("Exports/");
        e = env.root() + QStringLiteral("exports/");
        for (const QString& f : {home, d, e})
            QDir().mkpath(f);
        // HOME is set without its final slash, while the tests expect the folder back with one, so
        // the code under test has to add it.
        qputenv("HOME", home.chopped(1).toUtf8());
        // The count is a global that outlives a test; starting from zero lets a test read it as
        // its own number of errors.
        UnhandledErrorCount = 0;
    }
    // The environment belongs to the whole process, so a HOME left changed would reach the tests
    // that run afterwards.
    void TearDown() override { qputenv("HOME", savedHome); }

    // A failed ASSERT here leaves only this helper: the calling test is marked as failed but
    // carries on.
    void saveDefault(const QString& folder) {
        RegValue v;
        v.type = RegType::String;
        v.text = folder;
        ASSERT_EQ(settingsStore().setValue(RegRoot::CurrentUser, ExportOptionsKey(), DefaultSaveLocationValue, v),
                  REG_OK);
    }
    QString savedDefault() {
        RegValue v;
        if (settingsStore().queryValue(RegRoot::CurrentUser, ExportOptionsKey(), DefaultSaveLocationValue, v) != REG_OK)
            return QStringLiteral("<none>");
        return v.text;
    }
};

TEST_F(ExportDialogTest, ValidPaths) {
    // The folder must exist but the file need not: home is created empty, yet jobs.csv in it is
    // accepted. Spaces and commas pass, and "/jobs.csv" shows that the root counts as a folder.
    const struct {
        QString path;
        bool valid;
    } cases[] = {
        {home + QStringLiteral("jobs.csv"), true},
        {QStringLiteral("/jobs.csv"), true},
        {home + QStringLiteral("two words, one comma.xml"), true},
        {home, false},                       // ends in "/"
        {QStringLiteral("jobs.csv"), false}, // no folder
        {home + QStringLiteral("a:b.csv"), false},
        {home + QStringLiteral("what?.csv"), false},
        {home + QStringLiteral("back\\slash.csv"), false},
        {home + QStringLiteral("a*b.csv"), false},
        {home + QStringLiteral("say\"hi\".csv"), false},
        {home + QStringLiteral("a<b>.csv"), false},
        {home + QStringLiteral("a|b.csv"), false},
        {env.root() + QStringLiteral("missing/jobs.csv"), false},
        {home + QStringLiteral("jobs.csv/"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidExportPath(c.path), c.valid) << c.path.toStdString();
}

TEST_F(ExportDialogTest, DefaultNameAndFirstFolder) {
    const QDate day(2004, 9, 12);
    // The hour runs on a twelve-hour clock with two digits: 15:07 gives 03-07-pm, noon gives
    // 12-00-pm and 00:05 gives 12-05-am.
    EXPECT_EQ(DefaultExportFileName(QDateTime(day, QTime(15, 7))),
              QStringLiteral("TV5_DataExport_2004-09-12_03-07-pm"));
    EXPECT_EQ(DefaultExportFileName(QDateTime(day, QTime(12, 0))),
              QStringLiteral("TV5_DataExport_2004-09-12_12-00-pm"));
    EXPECT_EQ(DefaultExportFileName(QDateTime(day, QTime(0, 5))), QStringLiteral("TV5_DataExport_2004-09-12_12-05-am"));

    EXPECT_EQ(GetFirstExistingDrive(), home);
    // This folder is not created, so HOME names something that does not exist and the result falls
    // back to the root.
    qputenv("HOME", (env.root() + QStringLiteral("nobody")).toUtf8());
    EXPECT_EQ(GetFirstExistingDrive(), QStringLiteral("/"));

    EXPECT_EQ(ExportOptionsKey(), QStringLiteral("Software\\Tallyvane\\Options"));
}

TEST_F(ExportDialogTest, TheDialogAsItOpens) {
    struct Case {
        const char* kind;
        QString filter, ext;
    };
    // Both kinds share one dialog object. On the second pass FileName still holds the first pass's
    // jobs.csv, yet the dialog must open with the clock name again.
    for (const Case& k : {Case{"csv", QStringLiteral("Comma Separated Values (*.csv)"), QStringLiteral("csv")},
                          Case{"xml", QStringLiteral("Extensible Markup Language (*.xml)"), QStringLiteral("xml")}}) {
        SCOPED_TRACE(k.kind);
        // Without this, record 0 on the second pass would still be the csv dialog's.
        env.prompts().clearRecords();
        // A name typed without an extension takes the kind's.
        env.prompts().expectSaveFile(home + QStringLiteral("jobs"));
        ASSERT_TRUE(ShowExportSaveDialog(dialog, QString::fromLatin1(k.kind)));
        const PromptRecord& r = env.prompts().records().at(0);
        EXPECT_EQ(r.title, QStringLiteral("Tallyvane Data Export"));
        EXPECT_EQ(r.filter, k.filter);
        // Nothing saved yet: the home folder, with the name from the clock (10:00 on the virtual clock).
        EXPECT_EQ(r.start, home + QStringLiteral("TV5_DataExport_2026-01-15_10-00-am"));
        EXPECT_FALSE(r.confirmOverwrite);
        EXPECT_EQ(dialog.FileName, home + QStringLiteral("jobs.") + k.ext);
        EXPECT_TRUE(dialog.CancelError);
    }
    // Cancel: False, and no message.
    env.prompts().expectSaveFile(std::nullopt);
    EXPECT_FALSE(ShowExportSaveDialog(dialog, QStringLiteral("csv")));
    // The count has run since SetUp, so this covers the two accepted dialogs as well as the
    // cancelled one.
    EXPECT_EQ(UnhandledErrorCount, 0);
}

TEST_F(ExportDialogTest, TheOfferOfANewDefaultFolder) {
    struct Case {
        const char* name;
        QString saved;                // "" for none
        std::vector<QString> choices; // the paths chosen in turn (an invalid one is answered Yes)
        // The offer depends on the folder the dialog last opened at, not on the saved one. In the
        // last case d is saved and d is chosen, but the retry opened at home, so the offer still
        // comes.
        std::optional<Answer> offer;  // the answer to the offer; nullopt when none may come
        QString savedAfter;
    };
    const QString invalid = home + QStringLiteral("a?.csv");
    const std::vector<Case> cases = {
        {"same folder", d, {d + QStringLiteral("x.csv")}, std::nullopt, d},
        {"other folder, Yes", d, {home + QStringLiteral("x.csv")}, Answer::Yes, home},
        {"other folder, No", d, {home + QStringLiteral("x.csv")}, Answer::No, d},
        {"nothing saved, another folder, Yes", QString(), {d + QStringLiteral("x.csv")}, Answer::Yes, d},
        {"a folder differing in case only", d, {e + QStringLiteral("x.csv")}, Answer::Yes, e},
        {"after an invalid path, the saved folder", d, {invalid, d + QStringLiteral("x.csv")}, Answer::No, d},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Removes what the previous case saved, so that each case starts from its own default or
        // from none.
        settingsStore().deleteKey(RegRoot::CurrentUser, ExportOptionsKey());
        if (!k.saved.isEmpty())
            saveDefault(k.saved);
        env.prompts().clearRecords();
        // Answers are queued in the order they are used up. For the last case that is the invalid
        // path, Yes to trying again, the path in d, and then No to the offer.
        for (const QString& p : k.choices) {
            env.prompts().expectSaveFile(p);
            if (p == invalid)
                env.prompts().expect(Answer::Yes);
        }
        if (k.offer)
            env.prompts().expect(*k.offer);

        ASSERT_TRUE(ShowExportSaveDialog(dialog, QStringLiteral("csv")));
        // An answer left over means that an expected dialog or question did not come.
        EXPECT_EQ(env.prompts().remaining(), 0);
        const auto& records = env.prompts().records();
        EXPECT_EQ(records.front().start,
                  (k.saved.isEmpty() ? home : k.saved) + QStringLiteral("TV5_DataExport_2026-01-15_10-00-am"));
        // With a refusal, record 0 is the first save dialog, record 1 the message and record 2 the
        // reopened dialog.
        if (k.choices.front() == invalid) {
            EXPECT_EQ(records[1].title, QStringLiteral("Invalid Path or Name"));
            EXPECT_EQ(records[1].text, QStringLiteral("Either the directory does not exist or the file name has "
                                                      "invalid characters in it.\r\n\r\nWould you like to try to "
                                                      "save again?"));
            EXPECT_EQ(records[1].buttons, Buttons::YesNo);
            // Reopened at the home folder without a name.
            EXPECT_EQ(records[2].start, home);
        }
        if (k.offer) {
            // Keeps everything up to and including the last slash, so home/x.csv gives home/, the
            // form in which the folder is offered and saved.
            const QString chosenFolder = k.choices.back().left(k.choices.back().lastIndexOf(QLatin1Char('/')) + 1);
            EXPECT_EQ(records.back().title, QStringLiteral("Change Default Data Export Location"));
            EXPECT_EQ(records.back().text,
                      QStringLiteral("Would you like to change Tallyvane's default Data Export location to: \r\n\r\n") +
                          chosenFolder);
        }
        EXPECT_EQ(savedDefault(), k.savedAfter.isEmpty() ? QStringLiteral("<none>") : k.savedAfter);
    }
}

// The real save dialog, with what it asks besides left to the scripted prompts.
class RealSaveDialog : public Prompts {
public:
    explicit RealSaveDialog(Prompts& scripted) : scripted_(scripted) {}
    Answer message(const QString& text, Buttons buttons, Icon icon, const QString& title) override {
        return scripted_.message(text, buttons, icon, title);
    }
    std::optional<QString> input(const QString& prompt, const QString& title, const QString& def) override {
        return scripted_.input(prompt, title, def);
    }
    std::optional<QString> saveFileName(const QString& title, const QString& start, const QString& filter) override {
        return qt_.saveFileName(title, start, filter);
    }
    std::optional<QString> saveFileNameNoOverwritePrompt(const QString& title, const QString& start,
                                                         const QString& filter) override {
        return qt_.saveFileNameNoOverwritePrompt(title, start, filter);
    }
    std::optional<QString> openFileName(const QString& title, const QString& dir, const QString& filter) override {
        return scripted_.openFileName(title, dir, filter);
    }
    std::optional<QString> folder(const QString& title, const QString& dir) override {
        return scripted_.folder(title, dir);
    }
    std::optional<int32_t> color(int32_t rgb) override { return scripted_.color(rgb); }

private:
    // Only a reference: the scripted prompts must outlive this object, and answers queued on them
    // still serve the messages passed on here.
    Prompts& scripted_;
    QtPrompts qt_;
};

// Types the names in turn into the save dialogs as they open, each followed by Enter.
class TypeIntoSaveDialogs {
public:
    explicit TypeIntoSaveDialogs(QStringList names) : names_(std::move(names)) {
        // The save dialog blocks its caller in an event loop of its own, so the test cannot type
        // after the call. The timer keeps firing inside that loop and looks for an open dialog
        // every 10 ms.
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // A dialog already typed into may still be the active one at the next tick; skipping
            // it keeps the next name for the next dialog.
            if (!d || d == last_ || names_.isEmpty())
                return;
            last_ = d;
            // This is the object name Qt gives the name field in its own, non-native file dialog;
            // a native dialog would have no such child.
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!edit)
                return;
            // The name leaves the list before Enter is sent, so left() counts only names that no
            // dialog has received.
            edit->setText(names_.takeFirst());
            QTest::keyClick(edit, Qt::Key_Return);
        });
        timer_.start();
    }
    qsizetype left() const { return names_.size(); }

private:
    QStringList names_;
    QTimer timer_;
    // A QPointer becomes null when its dialog is destroyed, so a new dialog placed at the same
    // address is not mistaken for the old one.
    QPointer<QFileDialog> last_;
};

// A typed name is the path asked for, quotes and all: one in a folder that does not exist, or with characters a
// file name may not have, is refused with the message and its retry; it never becomes another file elsewhere.
TEST_F(ExportDialogTest, ATypedNameIsTakenAsTyped) {
    const QString out = env.root() + QStringLiteral("out/");
    QDir().mkpath(out);
    // The scripted prompts are taken out of the platform but kept alive here, because the
    // replacement passes its messages on to them.
    std::unique_ptr<Prompts> scripted = std::exchange(platform().prompts, nullptr);
    platform().prompts = std::make_unique<RealSaveDialog>(*scripted);
    // Putting the scripted prompts back destroys the replacement while the object it refers to
    // still exists.
    const auto restore = qScopeGuard([&] { platform().prompts = std::move(scripted); });
    struct Case {
        const char* name;
        QStringList typed; // into each dialog in turn; every one but the last is refused
        QString chosen;    // "" when the operator gives up after the refusal
    };
    const Case cases[] = {
        {"quotes, in a folder that does not exist", {out + QStringLiteral("sub/my \"best\" report")}, QString()},
        {"quotes in the name, typed without a folder", {QStringLiteral("it's \"q\" report")}, QString()},
        {"quotes, then a name that is fine",
         {out + QStringLiteral("my \"best\" report"), out + QStringLiteral("best report")},
         out + QStringLiteral("best report.csv")},
        {"a folder that does not exist", {out + QStringLiteral("sub/report")}, QString()},
        {"a name without quotes", {out + QStringLiteral("it's a report")}, out + QStringLiteral("it's a report.csv")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        settingsStore().deleteKey(RegRoot::CurrentUser, ExportOptionsKey());
        // The dialog then opens at out, so a name accepted there at the first attempt brings no
        // offer of a new default folder.
        saveDefault(out);
        env.prompts().clearRecords();
        // One Yes for each refused name that has a successor: two typed names queue one Yes, a
        // single name none.
        for (qsizetype i = 0; i + 1 < k.typed.size(); ++i)
            env.prompts().expect(Answer::Yes);
        // Here the last name is refused too, and No ends the retries, so the call returns false.
        if (k.chosen.isEmpty())
            env.prompts().expect(Answer::No);
        else if (k.typed.size() > 1)
            env.prompts().expect(Answer::No); // the retry opened at the home folder: the offer of the new one
        // Must exist before the call below, which blocks until the dialogs close. It lasts for one
        // case, so each starts with its own names.
        TypeIntoSaveDialogs typing(k.typed);
        // Clears the path accepted in an earlier case, so the check at the end sees only what this
        // case chose.
        dialog.FileName.clear();
        EXPECT_EQ(ShowExportSaveDialog(dialog, QStringLiteral("csv")), !k.chosen.isEmpty());
        EXPECT_EQ(typing.left(), 0);
        EXPECT_EQ(env.prompts().remaining(), 0);
        // Picks out the refusals by how their text begins, so the offer of a new folder is not
        // counted among them.
        const QStringList refusals =
            env.prompts().messageTexts().filter(QRegularExpression(QStringLiteral("^Either the directory does not")));
        // Every typed name is refused except an accepted last one: two names ending in a good one
        // give 2 - 1 = 1, and a single bad name gives 1 - 0 = 1.
        EXPECT_EQ(refusals.size(), k.typed.size() - (k.chosen.isEmpty() ? 0 : 1));
        if (!k.chosen.isEmpty()) {
            EXPECT_EQ(dialog.FileName, k.chosen);
        }
    }
}

} // namespace
} // namespace tv
