/*
 * Reads a language's text file into a list of id and text pairs and a table of messages indexed by
 * id, and answers lookups from that table. LoadTranslation drives the work: it parses and checks
 * the whole file in local variables and replaces the two globals only after the last check, so a
 * refused file leaves the earlier texts in place. Qt's own translator is switched last. Translate
 * also depends on LanguageName, which is read here but not set, so a successful load alone does
 * not change the language it goes by.
 */
#include "core/Translator.h"

#include "core/PublicDec.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <limits>
#include <memory>

namespace tv {

std::array<QString, 33> FormNames;
std::vector<TranslationEntry> TranslationEntries;
MessageTable TranslatedMessages;

void InitFormNames() {
    // The position is the window's number, so the empty strings hold places: dropping one would
    // shift every later window to a wrong number.
    static const char* const names[33] = {"",
                                          "frmAbout",
                                          "frmAccessSettings",
                                          "",
                                          "frmCompactAndDelete",
                                          "frmDateSettings",
                                          "frmErrorReporting",
                                          "",
                                          "frmFirstRun",
                                          "frmGenerateReports",
                                          "frmGrpUsers",
                                          "frmJoinOrCreateDB",
                                          "",
                                          "frmMainMenu",
                                          "frmMigrateDatabase",
                                          "frmOneLiner",
                                          "frmPageCountManagement",
                                          "frmPopUpDateSettings",
                                          "frmPopUpInstr",
                                          "frmPopUpUnWelcome",
                                          "frmPopUpWelcome",
                                          "",
                                          "frmPrinterManagement",
                                          "frmPrinterManagement_EditPrinter",
                                          "",
                                          "",
                                          "",
                                          "frmServiceControl",
                                          "frmSplash",
                                          "frmWaiting",
                                          "frmWaitingPreMainForm",
                                          "frmAddCheckedGroup",
                                          "frmColorSetups"};
    for (size_t i = 0; i < FormNames.size(); ++i)
        FormNames[i] = QString::fromLatin1(names[i]);
}

int FormNumber(const QString& name) {
    // Without this test an empty name would match the first unused slot, number 3 once the table
    // is filled.
    if (name.isEmpty())
        return 0;
    for (size_t i = 1; i < FormNames.size(); ++i)
        if (FormNames[i] == name)
            return int(i);
    return 0;
}

int TranslationId(const QString& field) {
    qsizetype i = 0;
    while (i < field.size() && (field[i] == QLatin1Char(' ') || field[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == QLatin1Char('-') || field[i] == QLatin1Char('+'))) {
        negative = field[i] == QLatin1Char('-');
        ++i;
    }
    // 64 bits wide, so a value still within the int range can take one more digit without
    // overflow. "2147483648" passes the limit at its last digit and becomes 2147483647, while "
    // -12x" gives -12.
    qint64 v = 0;
    // isDigit also accepts the digits of other scripts; the test for ASCII keeps the subtraction
    // of '0' within 0 to 9.
    for (; i < field.size() && field[i].isDigit() && field[i].unicode() < 128; ++i) {
        v = v * 10 + (field[i].unicode() - '0');
        if (v > std::numeric_limits<int>::max()) {
            v = std::numeric_limits<int>::max();
            break;
        }
    }
    return int(negative ? -v : v);
}

// Empty content succeeds with no entries. On failure, out still holds the entries read before the
// bad line.
bool ParseTranslationFile(const QByteArray& content, std::vector<TranslationEntry>& out, QString* error, int maxLines) {
    out.clear();
    qsizetype pos = 0;
    // A byte-order mark written by some editors is not part of the first id.
    if (content.startsWith("\xEF\xBB\xBF"))
        pos = 3;
    int lineNo = 0;
    while (pos < content.size()) {
        qsizetype end = content.indexOf('\n', pos);
        const qsizetype next = end < 0 ? content.size() : end + 1;
        if (end < 0)
            end = content.size();
        qsizetype stop = end;
        if (stop > pos && content[stop - 1] == '\r')
            --stop;
        ++lineNo;
        const QString line = QString::fromUtf8(content.constData() + pos, stop - pos);
        pos = next;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            if (error)
                *error = line.isEmpty() ? QStringLiteral("line %1 is empty").arg(lineNo)
                                        : QStringLiteral("line %1 has no colon").arg(lineNo);
            return false;
        }
        // Only the first colon separates, so "100:Time: now" gives id 100 and the text "Time:
        // now".
        out.push_back(TranslationEntry{TranslationId(line.left(colon)), line.mid(colon + 1)});
        // Tested after the entry is added, so with a limit of 956 reading stops at 957 entries and
        // the caller can tell a file that is too long from one that fits.
        if (maxLines > 0 && int(out.size()) > maxLines)
            break;
    }
    return true;
}

QString QtTranslationName(const QString& language) {
    static const char* const names[][2] = {
        {"German", "de"}, {"French", "fr"}, {"Spanish", "es"}, {"Italian", "it"}, {"Portuguese", "pt_BR"}};
    for (const auto& n : names)
        if (language == QLatin1String(n[0]))
            return QString::fromLatin1(n[1]);
    return QString();
}

void UseQtTranslation(const QString& language) {
    // Owns the installed translator, since Qt keeps only a pointer to it; it has to stay alive
    // until it is removed.
    static std::unique_ptr<QTranslator> current;
    if (!QCoreApplication::instance())
        return;
    // The old translator goes first, so a language without a Qt translation falls back to Qt's
    // built-in words instead of keeping the previous language's.
    if (current) {
        QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    const QString code = QtTranslationName(language);
    if (code.isEmpty())
        return;
    auto t = std::make_unique<QTranslator>();
    // Without Qt's own file the dialogs' buttons stay in English; that is no reason to refuse the language.
    if (t->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(t.get()))
        current = std::move(t);
}

bool LoadTranslation(const QString& language) {
    InitFormNames();
    auto fail = [] {
        if (auto* p = platform().prompts.get())
            p->message(QStringLiteral("An Error occured loading the translation file.  Make sure the translation "
                                      "file exists in the Language folder.  Default translation of English will be "
                                      "used.  If this error persists please reinstall Tallyvane and/or contact ") +
                           SupportAddress(),
                       Buttons::Ok, Icon::None, QStringLiteral("Translation Error"));
        return false;
    };
    // The name comes from the user's settings: only a plain file name in the Languages folder is read.
    if (language.isEmpty() || language.contains(QLatin1Char('/')) || language.contains(QLatin1Char('\\')) ||
        language.startsWith(QLatin1Char('.')))
        return fail();
    QFile file(platform().programFolder + QStringLiteral("Languages/") + language + QStringLiteral(".txt"));
    if (!file.open(QIODevice::ReadOnly))
        return fail();
    // A file of the right size is small; anything much larger is not a language file.
    const qint64 limit = qint64(TranslationLineCount) * 4096;
    // Checked before readAll so that an oversized file is never brought into memory; the limit is
    // 956 x 4096 = 3915776 bytes.
    if (file.size() > limit)
        return fail();
    const QByteArray content = file.readAll();
    file.close();

    std::vector<TranslationEntry> entries;
    if (!ParseTranslationFile(content, entries, nullptr, TranslationLineCount))
        return fail();
    if (int(entries.size()) != TranslationLineCount)
        return fail();

    MessageTable messages;
    size_t first = 0;
    // The first id above 99 ends the window part. If there is none, the message table stays empty
    // and Translate gives the default texts.
    while (first < entries.size() && entries[first].id <= 99)
        ++first;
    if (first < entries.size()) {
        const int last = entries.back().id;
        // Message ids are 16-bit numbers, and a last line below the message part spans no table at all.
        if (last > std::numeric_limits<int16_t>::max() || last < MessageTable::First)
            return fail();
        // The last line's id sets the size: 500 gives 401 texts, for ids 100 to 500. An id below
        // 99 would make the size negative before its conversion to size_t.
        messages.reset(last);
        for (size_t i = first; i < entries.size(); ++i) {
            // The index operator does not check its range, so a line with an id below 100 or above
            // the last line's refuses the file here. A repeated id is accepted and its later text
            // wins.
            if (!messages.contains(entries[i].id))
                return fail();
            messages[entries[i].id] = entries[i].text;
        }
    }
    TranslationEntries = std::move(entries);
    TranslatedMessages = std::move(messages);
    UseQtTranslation(language);
    return true;
}

QString Translate(int id, const QString& defaultText) {
    // English is tested first because the table may still hold the texts of a language loaded
    // earlier.
    if (LanguageName == QLatin1String("English") || !TranslatedMessages.contains(id))
        return defaultText;
    // An id the file has no text for (a message newer than the file) keeps its English text, never nothing.
    const QString text = TranslatedMessages.value(id);
    return text.isEmpty() ? defaultText : text;
}

} // namespace tv
