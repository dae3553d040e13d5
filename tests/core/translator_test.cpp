// Language files: loading and its validity rules, message texts, and window translation by the pairing rules.
#include "support/TestEnv.h"
#include "windows/Forms.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "windows/TranslateForm.h"
#include "windows/frmWaiting.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QSet>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace tv;

namespace {

// Writes language files into the environment's program folder, loads them with LoadTranslation and
// checks what reaches two shared tables: TranslationEntries for window lines and
// TranslatedMessages for messages. Translate then looks a message up by id, while TranslateForm
// matches a window's controls with the line pairs of its block. The tests set LanguageName
// themselves, because loading a file and choosing the language are separate steps and Translate
// gives the default text for English whatever is loaded. Error boxes are recorded by
// env.prompts(), so a test that provokes one normally queues its answer first. The last tests run
// the real language files and Qt's own translations through the same path.
const QString TranslationErrorTitle = QStringLiteral("Translation Error");

// Both tables are globals that outlive a test, so they are emptied before and after each one.
// LanguageName and TranslationActive are not reset here; a test that depends on them has to set
// them.
class TranslatorTest : public EnvTest {
protected:
    void SetUp() override {
        // QFile creates a missing file but not a missing folder, so write() depends on this one.
        ASSERT_TRUE(QDir().mkpath(env.programFolder() + QStringLiteral("Languages")));
        TranslationEntries.clear();
        TranslatedMessages.clear();
    }
    void TearDown() override {
        TranslationEntries.clear();
        TranslatedMessages.clear();
    }
    // A failed ASSERT in here leaves only this helper, not the calling test, which then goes on
    // with whatever file is there.
    void write(const QString& language, const QByteArray& content) {
        QFile f(env.programFolder() + QStringLiteral("Languages/") + language + QStringLiteral(".txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A file of exactly the required number of lines: filler pairs, then the given window lines, then the
    // messages (the last one repeated when the count needs one more line).
    static QByteArray fileOf(const QStringList& window, const QStringList& messages) {
        // Negative when the given lines alone exceed the required count; the check below then
        // fails the test instead of letting a file of the wrong length pass unnoticed.
        const int filler = TranslationLineCount - int(window.size()) - int(messages.size());
        EXPECT_GE(filler, 0) << "the fixture does not fit in a language file";
        QStringList lines;
        // Rounded down to an even number, because window lines are read in pairs and the block
        // must start on the first line of one. With 7 lines to fill, six go here and the seventh
        // is added at the end.
        for (int i = 0; i < filler / 2 * 2; ++i)
            lines << QStringLiteral("0:");
        lines << window << messages;
        // The odd line repeats the last message rather than adding filler, since the id on the
        // last line is the upper limit for the message ids and must not change. The messages list
        // therefore must not be empty.
        if (filler % 2)
            lines << messages.last();
        return lines.join(QLatin1Char('\n')).toUtf8() + '\n';
    }
    // Queues the answer before the load, because the error box is shown during the call. The
    // result is passed back unchecked, so the caller still has to expect false.
    bool loadExpectingError(const QString& language) {
        env.prompts().expect(Answer::Ok);
        const bool ok = LoadTranslation(language);
        EXPECT_EQ(env.prompts().last().title, TranslationErrorTitle);
        return ok;
    }
};

// Each bad file differs from a loadable one in its count, a line's form or its ids, and must be
// refused with one error box and no messages stored. The good file is checked with both kinds of
// line end.
TEST_F(TranslatorTest, LoadAcceptsOnlyFilesThatKeepTheFormat) {
    // The second text contains a colon itself: only the first colon separates id and text, so id
    // 105 must yield "a:b".
    const QStringList msgs = {QStringLiteral("100:first"), QStringLiteral("105:a:b"), QStringLiteral("110:last")};
    QByteArray good = fileOf({}, msgs);
    QByteArray crlf = good;
    crlf.replace("\n", "\r\n");
    // The search starts before the final line end and so finds the one that closes the last line
    // but one; cutting after it removes exactly one whole line.
    QByteArray shortFile = good.left(good.lastIndexOf('\n', good.size() - 2) + 1);
    // The added line repeats the last id, which leaves the line count as the only thing wrong.
    QByteArray longFile = good + "110:last\n";
    QByteArray emptyLine = good;
    // QByteArray::replace changes every match, so each second filler line becomes empty. The line
    // ends stay, the count is still right, and the refusal must come from the empty lines.
    emptyLine.replace("0:\n0:\n", "0:\n\n");
    QByteArray noColon = good;
    noColon.replace("0:\n0:\n", "0:\nno colon here\n");
    // 120 stands before a last line of 110, so it lies beyond the end of the table that the last
    // line announces.
    QByteArray idPastLast = fileOf({}, {QStringLiteral("100:x"), QStringLiteral("120:x"), QStringLiteral("110:y")});
    QByteArray idBelow100 = fileOf({}, {QStringLiteral("100:x"), QStringLiteral("7:x"), QStringLiteral("110:y")});
    // 40000 is on the last line, so it cannot be refused for exceeding the last id; it has to fail
    // for being above 32767, the largest signed 16-bit number.
    QByteArray idTooLarge = fileOf({}, {QStringLiteral("100:x"), QStringLiteral("40000:y")});
    QByteArray lastBelow99 = fileOf({}, {QStringLiteral("100:x"), QStringLiteral("150:y"), QStringLiteral("50:z")});

    struct Case {
        const char* name;
        QByteArray content;
        bool loads;
    } cases[] = {
        {"LF line ends", good, true},
        {"CRLF line ends", crlf, true},
        {"a line short", shortFile, false},
        {"a line long", longFile, false},
        {"an empty line", emptyLine, false},
        {"a line without a colon", noColon, false},
        {"a message id after the last one", idPastLast, false},
        {"a message id below 100", idBelow100, false},
        {"a message id beyond 16 bits", idTooLarge, false},
        {"a last line with an id below 99", lastBelow99, false},
    };
    // Any language but English will do: with English, Translate would return "default" even after
    // a good load.
    LanguageName = QStringLiteral("Spanish");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, messages from an earlier good case would still be there and the check for
        // an empty table after a refused file would fail.
        TranslatedMessages.clear();
        write(QStringLiteral("Test"), c.content);
        if (c.loads) {
            EXPECT_TRUE(LoadTranslation(QStringLiteral("Test")));
            EXPECT_EQ(Translate(105, QStringLiteral("default")), QStringLiteral("a:b"));
            EXPECT_EQ(Translate(110, QStringLiteral("default")), QStringLiteral("last"));
        } else {
            EXPECT_FALSE(loadExpectingError(QStringLiteral("Test")));
            EXPECT_EQ(env.prompts().records().size(), 1u);
            EXPECT_TRUE(TranslatedMessages.isEmpty());
        }
        // Each refused case expects exactly one record, so those of the previous case must go
        // first.
        env.prompts().clearRecords();
    }
}

TEST_F(TranslatorTest, AFailedLoadSaysSoOnceAndKeepsWhatWasLoaded) {
    write(QStringLiteral("Spanish"), fileOf({}, {QStringLiteral("100:hola"), QStringLiteral("101:adiós")}));
    ASSERT_TRUE(LoadTranslation(QStringLiteral("Spanish")));
    // The error text ends with this setting's value, which the loop below looks for.
    settingsStore().setValue(RegRoot::LocalMachine, QStringLiteral("Software\\Tallyvane\\Settings"),
                             QStringLiteral("SupportAddress"), RegValue{RegType::String, QStringLiteral("help@x"), 0});

    // A name from the settings never leaves the Languages folder.
    QFile outside(env.programFolder() + QStringLiteral("Outside.txt"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    // The content is a valid language file, so "../Outside" can only be refused because of its
    // name, not its format.
    outside.write(fileOf({}, {QStringLiteral("100:fuera")}));
    outside.close();

    for (const QString& name : {QStringLiteral("Klingon"), QStringLiteral("../Outside"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(loadExpectingError(name));
        EXPECT_TRUE(env.prompts().last().text.endsWith(QStringLiteral("and/or contact help@x")));
        EXPECT_EQ(env.prompts().last().buttons, Buttons::Ok);
    }
    // One box for each of the three names; the successful load before them added none.
    EXPECT_EQ(env.prompts().records().size(), 3u);
    LanguageName = QStringLiteral("Spanish");
    EXPECT_EQ(Translate(101, QStringLiteral("goodbye")), QStringLiteral("adiós"));
}

// Covers the ways to miss: nothing loaded, an id below the table (99), a gap inside it (101), an
// id past its end (104), and English as the current language.
TEST_F(TranslatorTest, TranslateFallsBackToTheDefault) {
    write(QStringLiteral("German"), fileOf({}, {QStringLiteral("100:Hallo"), QStringLiteral("103:Ende")}));
    LanguageName = QStringLiteral("German");
    EXPECT_EQ(Translate(100, QStringLiteral("Hello")), QStringLiteral("Hello")) << "nothing loaded yet";
    ASSERT_TRUE(LoadTranslation(QStringLiteral("German")));

    EXPECT_EQ(Translate(100, QStringLiteral("Hello")), QStringLiteral("Hallo"));
    EXPECT_EQ(Translate(101, QStringLiteral("Between")), QStringLiteral("Between")) << "inside the table, no line";
    EXPECT_EQ(Translate(99, QStringLiteral("Window id")), QStringLiteral("Window id"));
    EXPECT_EQ(Translate(104, QStringLiteral("After")), QStringLiteral("After"));
    EXPECT_EQ(TranslatedMessages.value(103), QStringLiteral("Ende"));

    // The German table is still loaded here; the language name alone makes Translate return the
    // default.
    LanguageName = QStringLiteral("English");
    EXPECT_EQ(Translate(100, QStringLiteral("Hello")), QStringLiteral("Hello"));
}

// Leading spaces are skipped and reading stops at the first character that is not a digit, so
// "12abc" gives 12. Text without a number gives 0, a minus sign counts, and a number too large for
// an int is held at INT_MAX.
TEST(TranslationIdTest, ReadsTheLeadingNumber) {
    struct Case {
        const char* field;
        int id;
    } cases[] = {{"105", 105}, {"  29", 29}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"-3", -3}, {"99999999999", INT_MAX}};
    for (const Case& c : cases)
        EXPECT_EQ(TranslationId(QString::fromUtf8(c.field)), c.id) << c.field;
}

// A window of the table (the service screen's number) with one control of each kind that matters here.
class SampleWindow : public QMainWindow, public Form {
public:
    // The order of the controls matters: the test's block lists its pairs in the same order. The
    // frame and the combo box take no pair, and they stand between controls that do, so a pair
    // wrongly spent on them would shift every later text.
    SampleWindow() : Form(this) {
        setObjectName(QStringLiteral("frmServiceControl"));
        setWindowTitle(QStringLiteral("Service"));
        mnuFile = control(menuBar()->addMenu(QStringLiteral("&File")), "mnuFile");
        // Set explicitly because Qt otherwise derives an action's tool tip from its text, and the
        // test could not tell whether translation had left it alone.
        mnuFile->menuAction()->setToolTip(QStringLiteral("menu tip"));
        txtName = control(new QLineEdit(QStringLiteral("typed"), this), "txtName");
        fraBox = control(new QGroupBox(QStringLiteral("Frame"), this), "fraBox");
        Toolbar1 = control(addToolBar(QStringLiteral("tools")), "Toolbar1");
        Toolbar1->addAction(QStringLiteral("Open"));
        Toolbar1->addSeparator();
        Toolbar1->addAction(QStringLiteral("Save"));
        cboChoice = control(new QComboBox(this), "cboChoice");
        tbsTabs = control(new QTabWidget(this), "tbsTabs");
        tbsTabs->addTab(new QWidget, QStringLiteral("One"));
        tbsTabs->addTab(new QWidget, QStringLiteral("Two"));
        lblAfter = control(new QLabel(QStringLiteral("After"), this), "lblAfter");
    }
    QMenu* mnuFile;
    QLineEdit* txtName;
    QGroupBox* fraBox;
    QToolBar* Toolbar1;
    QComboBox* cboChoice;
    QTabWidget* tbsTabs;
    QLabel* lblAfter;
};

// The lines marked unused carry texts that must not show up anywhere. As the label comes last, its
// "Después" and "Consejo" are right only if every control before it took exactly its own share of
// pairs.
TEST_F(TranslatorTest, TranslateFormTakesThePairsEachControlKindUses) {
    const QStringList block = {
        "27:Servicio",      "27:(unused)",        // caption
        "27:&Archivo",      "27:(menu unused)",   // menu item: caption only
        "27:(text unused)", "27:Nombre",          // text box: tool tip only
        "27:Abrir",         "27:Abre un archivo", // toolbar button 1 (the separator takes nothing)
        "27:Guardar",       "27:Guarda",          // toolbar button 2
        "27:Uno",           "27:(tab unused)",    // tab 1
        "27:Dos",           "27:(tab unused)",    // tab 2
        "27:Después",       "27:Consejo",         // label: caption and tool tip
    };
    write(QStringLiteral("Spanish"), fileOf(block, {QStringLiteral("100:x")}));
    ASSERT_TRUE(LoadTranslation(QStringLiteral("Spanish")));
    LanguageName = QStringLiteral("Spanish");

    SampleWindow w;
    TranslateForm(w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Servicio"));
    EXPECT_EQ(w.mnuFile->title(), QStringLiteral("&Archivo"));
    EXPECT_EQ(w.mnuFile->menuAction()->toolTip(), QStringLiteral("menu tip"));
    EXPECT_EQ(w.txtName->text(), QStringLiteral("typed"));
    EXPECT_EQ(w.txtName->toolTip(), QStringLiteral("Nombre"));
    const auto actions = w.Toolbar1->actions();
    // The separator is an action too, so the second button is at index 2. The size must be certain
    // before the list is indexed.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Abrir"));
    EXPECT_EQ(actions[0]->toolTip(), QStringLiteral("Abre un archivo"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Guardar"));
    EXPECT_EQ(actions[2]->toolTip(), QStringLiteral("Guarda"));
    EXPECT_EQ(w.fraBox->title(), QStringLiteral("Frame"));
    EXPECT_EQ(w.tbsTabs->tabText(0), QStringLiteral("Uno"));
    EXPECT_EQ(w.tbsTabs->tabText(1), QStringLiteral("Dos"));
    EXPECT_EQ(w.lblAfter->text(), QStringLiteral("Después"));
    EXPECT_EQ(w.lblAfter->toolTip(), QStringLiteral("Consejo"));
    // The block fits the window exactly, so no assignment may fail and nothing is reported.
    EXPECT_TRUE(env.prompts().records().empty());
}

// Only the first line of a pair identifies a block. Here the pair is "0:" and "27:Servicio", so
// number 27 is not found, and the window keeps its caption without an error.
TEST_F(TranslatorTest, WindowsWithoutTheirBlockKeepTheirTexts) {
    // The service screen's id stands only on a pair's second line; another window is not in the table.
    write(QStringLiteral("Spanish"), fileOf({"0:", "27:Servicio", "30:x", "30:y"}, {QStringLiteral("100:x")}));
    ASSERT_TRUE(LoadTranslation(QStringLiteral("Spanish")));
    LanguageName = QStringLiteral("Spanish");

    SampleWindow w;
    TranslateForm(w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Service"));
    w.setObjectName(QStringLiteral("frmLanguages"));
    TranslateForm(w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Service"));
}

// A window whose block is the last of the window part and one pair short.
class ShortBlockWindow : public QWidget, public Form {
public:
    // The flag sets how many assignments fail: a text box lacks only its tool tip, which is one
    // fault, while a label lacks caption and tool tip, which is two.
    explicit ShortBlockWindow(bool lastIsLabel) : Form(this) {
        setObjectName(QStringLiteral("frmOneLiner"));
        control(new QLabel(this), "lblPrompt");
        if (lastIsLabel)
            control(new QLabel(this), "lblMissing"); // caption and tool tip both missing
        else
            control(new QLineEdit(this), "txtMissing"); // only its tool tip is missing
    }
};

// The block has two pairs, for the caption and lblPrompt, so the second control finds none. One
// fault passes silently; from the two of the label a single box results, naming the current
// language.
TEST_F(TranslatorTest, OneFailedAssignmentIsQuietTwoAreReported) {
    write(QStringLiteral("French"),
          fileOf({"15:Une ligne", "15:", "15:Entrez", "15:Astuce"}, {QStringLiteral("100:message")}));
    ASSERT_TRUE(LoadTranslation(QStringLiteral("French")));
    LanguageName = QStringLiteral("French");

    ShortBlockWindow one(false);
    TranslateForm(one);
    EXPECT_EQ(one.windowTitle(), QStringLiteral("Une ligne"));
    EXPECT_EQ(one.findChild<QLabel*>(QStringLiteral("lblPrompt"))->text(), QStringLiteral("Entrez"));
    EXPECT_EQ(one.findChild<QLineEdit*>(QStringLiteral("txtMissing"))->toolTip(), QString())
        << "the message part is not read as window text";
    EXPECT_TRUE(env.prompts().records().empty());

    ShortBlockWindow two(true);
    env.prompts().expect(Answer::Ok);
    TranslateForm(two);
    ASSERT_EQ(env.prompts().records().size(), 1u);
    EXPECT_TRUE(env.prompts().last().text.startsWith(
        QStringLiteral("There were errors translating this page to French.  If you notice problems")));

    // In English the same faults are not reported.
    LanguageName = QStringLiteral("English");
    ShortBlockWindow three(true);
    TranslateForm(three);
    EXPECT_EQ(env.prompts().records().size(), 1u);
}

TEST_F(TranslatorTest, EveryLanguageFileLoadsAndFitsTheWindows) {
    // English must come first: its pass fills the map that the other languages are compared with.
    const QStringList languages = {"English", "Spanish", "German", "French", "Italian", "Portuguese"};
    // Words that are spelt as in English: "No" (358) in Spanish and Italian.
    const QSet<QPair<QString, int>> sameAsEnglish = {{QStringLiteral("Spanish"), 358},
                                                     {QStringLiteral("Italian"), 358}};
    QMap<int, QString> english;
    for (const QString& lang : languages) {
        SCOPED_TRACE(lang.toStdString());
        const QString source = QStringLiteral(TV_SOURCE_DIR "/languages/") + lang + QStringLiteral(".txt");
        // QFile::copy does not overwrite an existing file and would return false.
        QFile::remove(env.programFolder() + QStringLiteral("Languages/") + lang + QStringLiteral(".txt"));
        ASSERT_TRUE(
            QFile::copy(source, env.programFolder() + QStringLiteral("Languages/") + lang + QStringLiteral(".txt")));
        ASSERT_TRUE(LoadTranslation(lang));
        ASSERT_FALSE(TranslatedMessages.isEmpty());

        LanguageName = lang;
        TranslationActive = lang != QLatin1String("English");
        for (int id = MessageTable::First; id <= TranslatedMessages.last(); ++id) {
            if (lang == QLatin1String("English")) {
                english[id] = TranslatedMessages.value(id);
            } else if (!english.value(id).isEmpty()) {
                EXPECT_FALSE(TranslatedMessages.value(id).isEmpty()) << "message " << id;
                if (!sameAsEnglish.contains({lang, id})) {
                    EXPECT_NE(TranslatedMessages.value(id), english.value(id)) << "message " << id;
                }
            }
        }
        // The waiting window translates without a fault and takes the caption of its block.
        Forms::unload<frmWaiting>();
        frmWaiting& w = Forms::get<frmWaiting>();
        const int number = FormNumber(QStringLiteral("frmWaiting"));
        // Steps by two because the id that counts is on a pair's first line. The first match is
        // the caption pair, so the entry two further on is the first line of the next pair, the
        // text of lblInfo.
        for (size_t i = 0; i < TranslationEntries.size(); i += 2)
            if (TranslationEntries[i].id == number) {
                EXPECT_EQ(w.windowTitle(), TranslationEntries[i].text);
                EXPECT_EQ(w.lblInfo->text(), TranslationEntries[i + 2].text);
                break;
            }
        Forms::unload<frmWaiting>();

        // Qt's own words follow: the buttons of a message box in the language, back in English for English.
        const QString yes = QCoreApplication::translate("QPlatformTheme", "&Yes");
        // Qt's translation files may not be installed on the machine; the check for a changed word
        // is made only where the language's file exists.
        const QString qtFile = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_") +
                               QtTranslationName(lang) + QStringLiteral(".qm");
        if (lang == QLatin1String("English")) {
            EXPECT_EQ(yes, QStringLiteral("&Yes"));
        } else if (QFile::exists(qtFile)) {
            EXPECT_NE(yes, QStringLiteral("&Yes"));
        }
    }
    EXPECT_TRUE(env.prompts().records().empty());
    // A language whose file fails leaves Qt's words as they were; English takes Qt's translation away.
    ASSERT_TRUE(LoadTranslation(QStringLiteral("German")));
    const QString german = QCoreApplication::translate("QPlatformTheme", "&Yes");
    // The failing load shows an error box for which no answer was queued; without this the box
    // itself would fail the test.
    env.prompts().failOnUnexpected = false;
    EXPECT_FALSE(LoadTranslation(QStringLiteral("Klingon")));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), german);
    ASSERT_TRUE(LoadTranslation(QStringLiteral("English")));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
    // The fixture's TearDown does not reset this global, so it would stay set for the tests that
    // follow.
    TranslationActive = false;
}

// Names are matched exactly: "german" in lower case and "../German" give an empty code just as
// English does, so no path from a language name gets into the name of Qt's file.
TEST(QtTranslationNameTest, NamesQtsFileForEachLanguageOfOurs) {
    const std::pair<const char*, const char*> cases[] = {{"English", ""},   {"German", "de"},  {"French", "fr"},
                                                         {"Spanish", "es"}, {"Italian", "it"}, {"Portuguese", "pt_BR"},
                                                         {"german", ""},    {"../German", ""}};
    for (const auto& [language, code] : cases)
        EXPECT_EQ(QtTranslationName(QString::fromLatin1(language)), QString::fromLatin1(code)) << language;
}

} // namespace
