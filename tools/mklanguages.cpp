// Writes the language files from the windows as built.
//
//   mklanguages [--check] <languages folder> <line-count header>
//
// The window part comes from each registered window's control list (the English texts are the ones the window
// is built with). A translated file keeps its texts: its old lines are matched with the old English file's
// lines, and each English text of the new layout takes the translation it had (in the same window first,
// else anywhere). The message part is the English file's, sorted by id; each language keeps its own text for
// an id. Texts not yet translated stay English and are listed. With --check nothing is written and the exit
// status tells whether the files and the header are what this would write, and whether every language is
// wholly translated: no text left as the English one (but for the few the languages share), the English
// placeholders kept, and each text that names a button, tab or menu item naming it as that language shows it.
//
// So every file holds as many lines as these windows and the messages take: 955 now (672 window lines, 283
// messages; the count is written to src/core/TranslationLineCount.h, and the loader refuses a file of any other
// length). Each window line belongs to one control of one window by its place, so a file of another length would
// put its texts on the wrong controls; the message part holds every message this console shows.
#include "windows/Forms.h"
#include "core/Translator.h"
#include "windows/TranslateForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

using namespace tv;

namespace {

const char* const Languages[] = {"English", "Spanish", "German", "French", "Italian", "Portuguese"};

struct Line {
    int id;
    QString text;
};

struct FileParts {
    bool exists = false;
    std::vector<Line> window;
    std::map<int, QString> messages;
};

void say(const QString& s) {
    std::fprintf(stderr, "%s\n", s.toLocal8Bit().constData());
}

bool readFile(const QString& path, FileParts& out) {
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("cannot read %1").arg(path));
        return false;
    }
    std::vector<TranslationEntry> entries;
    QString error;
    if (!ParseTranslationFile(f.readAll(), entries, &error)) {
        say(QStringLiteral("%1: %2").arg(path, error));
        return false;
    }
    out.exists = true;
    size_t i = 0;
    for (; i < entries.size() && entries[i].id <= 99; ++i)
        out.window.push_back({entries[i].id, entries[i].text});
    for (; i < entries.size(); ++i)
        out.messages[entries[i].id] = entries[i].text;
    return true;
}

// The English window part: each window of the table that exists, in the order of its number.
bool windowPart(std::vector<Line>& out) {
    InitFormNames();
    for (int id = 1; id < int(FormNames.size()); ++id) {
        const auto it = formClasses().find(FormNames[size_t(id)]);
        if (FormNames[size_t(id)].isEmpty() || it == formClasses().end())
            continue;
        std::unique_ptr<Form> form = it->second();
        if (form->formName() != it->first) {
            say(QStringLiteral("window %1 names itself %2").arg(it->first, form->formName()));
            return false;
        }
        for (const TextPair& p : FormTextPairs(*form)) {
            for (const auto& get : {p.first, p.second}) {
                const QString text = get ? get() : QString();
                if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
                    say(QStringLiteral("%1: a text with a line break cannot stand in a language file: %2")
                            .arg(it->first, text));
                    return false;
                }
                out.push_back({id, text});
            }
        }
    }
    return true;
}

// Texts that a language writes as English does: names, and words the language shares with English. A text
// without a letter is the same everywhere and needs no entry.
bool SameAsEnglish(const QString& language, const QString& text) {
    static const std::map<QString, QStringList> same = {
        {QStringLiteral("Tallyvane"), {}}, // every language
        {QStringLiteral("&CSV"), {}},
        {QStringLiteral("&XML"), {}},
        {QStringLiteral("rowid"), {}}, // hidden key columns
        {QStringLiteral("pkid"), {}},
        {QStringLiteral("Global"), {"Spanish", "German", "French", "Portuguese"}},
        {QStringLiteral("Local"), {"Spanish", "French", "Portuguese"}},
        {QStringLiteral("Color"), {"Spanish"}},
        {QStringLiteral("Portrait"), {"French"}},
        {QStringLiteral("Date"), {"French"}},
        {QStringLiteral("No"), {"Spanish", "Italian"}},
    };
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }))
        return true;
    const auto it = same.find(text);
    return it != same.end() && (it->second.isEmpty() || it->second.contains(language));
}

// A line of the English layout: a window's line by its window and English text, or a message by its id.
struct LineRef {
    int id;
    const char* english = nullptr;
};

// Texts that name a control, and the control's own line: in every translation the text holds the control's
// caption as the language shows it (accelerator marks taken out, case aside). The English texts are the
// designed ones and are left as they are, where a few name a button a little differently.
struct NamedControl {
    LineRef text, control;
};
const NamedControl NamedControls[] = {
    {{2, "Type or browse to desired path and then click the Apply Changes button"}, {2, "Apply Changes"}},
    {{10, "Checkbox Mode - "}, {10, "Add Checked Users to Group"}},
    {{19, "Click the Generate Reports button"}, {9, "&Generate Report"}},
    {{20, "Click the Generate Reports button"}, {9, "&Generate Report"}},
    {{22, "Double click or select and click [Edit Printer Conditions]"}, {22, "Edit Printer Conditions"}},
    {{31, "Select a group to add ALL checked users into"}, {31, "Submit"}},
    {{134}, {10, "Create Custom Group"}},
    {{136}, {10, "Add Checked Users to Group"}},
    {{137}, {10, "Clear All Selections"}},
    {{232}, {9, "Memorized Reports"}},
    {{234}, {9, "&Generate Report"}},
    {{374}, {13, "Mana&gement"}},
    {{374}, {13, "&Printer Management"}},
    {{374}, {22, "Edit Printer Conditions"}},
    {{373}, {23, "Edit Pricing Conditions"}},
    {{376}, {23, "B&&W Only"}},
    {{410}, {31, "Submit"}},
    {{886}, {887}},
    {{997}, {13, "&Service Management"}},
};
// Texts that name a button of a message box, whose words are Qt's own in the language.
struct NamedQtButton {
    int message;
    const char* context;
    const char* button;
};
const NamedQtButton NamedQtButtons[] = {
    {185, "QPlatformTheme", "&Yes"},
    {186, "QPlatformTheme", "&No"},
    {188, "QPlatformTheme", "OK"},
};

// A caption as it shows: "&&" is an ampersand, a single "&" marks the accelerator.
QString shownCaption(const QString& caption) {
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        out += caption[i];
    }
    return out;
}

QStringList placeholders(const QString& text) {
    QStringList out;
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i] == QLatin1Char('%') && text[i + 1].isDigit())
            out << text.mid(i, 2);
    out.sort();
    return out;
}

// What is not translated in one language's lines, laid out as the English ones.
QStringList translationFaults(const QString& language, const std::vector<Line>& lines,
                              const std::vector<Line>& english) {
    QStringList out;
    auto where = [&](size_t i) {
        return english[i].id <= 99 ? QStringLiteral("window %1 line %2").arg(english[i].id).arg(i + 1)
                                   : QStringLiteral("message %1").arg(english[i].id);
    };
    for (size_t i = 0; i < lines.size() && i < english.size(); ++i) {
        const QString& text = lines[i].text;
        const QString& en = english[i].text;
        if (!en.isEmpty() && text == en && !SameAsEnglish(language, en))
            out << QStringLiteral("%1 is English: %2").arg(where(i), en);
        else if (placeholders(text) != placeholders(en))
            out << QStringLiteral("%1 does not keep the placeholders of \"%2\": %3").arg(where(i), en, text);
    }
    // Every line of the English layout that a reference names (a window text may stand in more than one line).
    auto find = [&](const LineRef& r) {
        std::vector<size_t> at;
        for (size_t i = 0; i < english.size(); ++i)
            if (english[i].id == r.id && (!r.english || english[i].text.startsWith(QString::fromUtf8(r.english))))
                at.push_back(i);
        return at;
    };
    auto gone = [&](const LineRef& r) {
        out << QStringLiteral("a text named in mklanguages' tables is gone: %1 %2")
                   .arg(r.id)
                   .arg(QString::fromUtf8(r.english ? r.english : ""));
    };
    for (const NamedControl& n : NamedControls) {
        const std::vector<size_t> texts = find(n.text), controls = find(n.control);
        if (texts.empty() || controls.empty()) {
            gone(texts.empty() ? n.text : n.control);
            continue;
        }
        const QString caption = shownCaption(lines[controls.front()].text);
        // A name in brackets is the caption itself.
        const QString bracketed = QLatin1Char('[') + caption + QLatin1Char(']');
        for (size_t t : texts)
            if (!lines[t].text.contains(lines[t].text.contains(QLatin1Char('[')) ? bracketed : caption,
                                        Qt::CaseInsensitive))
                out << QStringLiteral("%1 does not name \"%2\" as %3 shows it: %4")
                           .arg(where(t), caption, where(controls.front()), lines[t].text);
    }
    // Qt's words, where Qt's own file for the language is there.
    UseQtTranslation(language);
    for (const NamedQtButton& n : NamedQtButtons) {
        const QString word = shownCaption(QCoreApplication::translate(n.context, n.button));
        if (word == shownCaption(QString::fromUtf8(n.button)))
            continue;
        const std::vector<size_t> texts = find({n.message});
        if (texts.empty())
            gone({n.message});
        for (size_t t : texts)
            if (!lines[t].text.contains(word, Qt::CaseInsensitive))
                out << QStringLiteral("%1 does not name the button \"%2\" as Qt shows it: %3")
                           .arg(where(t), word, lines[t].text);
    }
    UseQtTranslation(QString());
    return out;
}

QByteArray render(const std::vector<Line>& lines) {
    QByteArray out;
    for (const Line& l : lines)
        out += QByteArray::number(l.id) + ':' + l.text.toUtf8() + '\n';
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool check = args.removeAll(QStringLiteral("--check")) > 0;
    if (args.size() != 2) {
        say(QStringLiteral("usage: mklanguages [--check] <languages folder> <line-count header>"));
        return 2;
    }
    const QDir dir(args[0]);
    const QString header = args[1];

    std::vector<Line> englishWindow;
    if (!windowPart(englishWindow))
        return 1;

    std::map<QString, FileParts> old;
    for (const char* lang : Languages)
        if (!readFile(dir.filePath(QLatin1String(lang) + QStringLiteral(".txt")), old[QLatin1String(lang)]))
            return 1;
    const FileParts& oldEnglish = old[QStringLiteral("English")];
    const std::map<int, QString>& messages = oldEnglish.messages;

    std::map<QString, QByteArray> files;
    std::map<QString, QStringList> faults;
    std::vector<Line> englishLines;
    for (const char* langName : Languages) {
        const QString lang = QLatin1String(langName);
        const FileParts& mine = old[lang];
        std::vector<Line> lines;
        if (lang == QLatin1String("English")) {
            lines = englishWindow;
            for (const auto& [id, text] : messages)
                lines.push_back({id, text});
            englishLines = lines;
        } else {
            // What each English text was translated to, in its window and anywhere.
            std::map<std::pair<int, QString>, QString> inWindow;
            std::map<QString, QString> anywhere;
            if (mine.window.size() == oldEnglish.window.size()) {
                for (size_t i = 0; i < mine.window.size(); ++i) {
                    inWindow.emplace(std::make_pair(oldEnglish.window[i].id, oldEnglish.window[i].text),
                                     mine.window[i].text);
                    anywhere.emplace(oldEnglish.window[i].text, mine.window[i].text);
                }
            } else if (mine.exists) {
                say(QStringLiteral("%1: its window part does not match English.txt; its window texts start again "
                                   "from English")
                        .arg(lang));
            }
            for (const Line& l : englishWindow) {
                QString text = l.text;
                if (!text.isEmpty()) {
                    if (auto a = inWindow.find({l.id, l.text}); a != inWindow.end())
                        text = a->second;
                    else if (auto b = anywhere.find(l.text); b != anywhere.end())
                        text = b->second;
                }
                lines.push_back({l.id, text});
            }
            for (const auto& [id, english] : messages) {
                auto m = mine.messages.find(id);
                if (m == mine.messages.end() || (m->second.isEmpty() && !english.isEmpty())) {
                    lines.push_back({id, english});
                } else {
                    lines.push_back({id, m->second});
                }
            }
            for (const auto& [id, text] : mine.messages)
                if (!messages.count(id))
                    say(QStringLiteral("%1: message %2 is not in English.txt and is dropped").arg(lang).arg(id));
            if (QStringList f = translationFaults(lang, lines, englishLines); !f.isEmpty())
                faults[lang] = f;
        }
        files[lang] = render(lines);
    }

    const int count = int(englishWindow.size() + messages.size());
    const QByteArray headerText = "#pragma once\n"
                                  "// Written by tools/mklanguages with the language files; do not edit by hand.\n"
                                  "\n"
                                  "namespace tv {\n"
                                  "// Every language file holds exactly this many lines.\n"
                                  "constexpr int TranslationLineCount = " +
                                  QByteArray::number(count) +
                                  ";\n"
                                  "} // namespace tv\n";
    files[QString()] = headerText;

    auto pathOf = [&](const QString& lang) {
        return lang.isEmpty() ? header : dir.filePath(lang + QStringLiteral(".txt"));
    };
    int differ = 0;
    for (const auto& [lang, content] : files) {
        QFile f(pathOf(lang));
        const QByteArray current = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        if (current == content)
            continue;
        ++differ;
        if (check) {
            say(QStringLiteral("%1 does not fit the windows as built").arg(pathOf(lang)));
            continue;
        }
        QSaveFile out(pathOf(lang));
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit()) {
            say(QStringLiteral("cannot write %1").arg(pathOf(lang)));
            return 1;
        }
        say(QStringLiteral("wrote %1").arg(pathOf(lang)));
    }
    if (check && differ)
        say(QStringLiteral("run: cmake --build <build> --target update-languages"));
    for (const auto& [lang, list] : faults) {
        say(QStringLiteral("%1.txt: %2 texts to translate or mend:").arg(lang).arg(list.size()));
        for (const QString& s : list)
            say(QStringLiteral("  ") + s);
    }
    if (check && (differ || !faults.empty()))
        return 1;
    say(QStringLiteral("%1 lines in every language file").arg(count));
    return 0;
}
