// Writes the language files from the windows as built.
//
//   mklanguages [--check] <languages folder> <line-count header>
//
// The window part comes from each registered window's control list (the English texts are the ones the window
// is built with). A translated file keeps its texts: its old lines are matched with the old English file's
// lines, and each English text of the new layout takes the translation it had (in the same window first,
// else anywhere). The message part is the English file's, sorted by id; each language keeps its own text for
// an id. Texts not yet translated stay English and are listed. With --check nothing is written and the exit
// status tells whether the files and the header are what this would write.
#include "windows/Forms.h"
#include "core/Translator.h"
#include "windows/TranslateForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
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
    std::map<QString, QStringList> untranslated;
    for (const char* langName : Languages) {
        const QString lang = QLatin1String(langName);
        const FileParts& mine = old[lang];
        std::vector<Line> lines;
        if (lang == QLatin1String("English")) {
            lines = englishWindow;
            for (const auto& [id, text] : messages)
                lines.push_back({id, text});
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
                    else
                        untranslated[lang] << QStringLiteral("window %1: %2").arg(l.id).arg(l.text);
                }
                lines.push_back({l.id, text});
            }
            for (const auto& [id, english] : messages) {
                auto m = mine.messages.find(id);
                if (m == mine.messages.end() || (m->second.isEmpty() && !english.isEmpty())) {
                    untranslated[lang] << QStringLiteral("message %1: %2").arg(id).arg(english);
                    lines.push_back({id, english});
                } else {
                    lines.push_back({id, m->second});
                }
            }
            for (const auto& [id, text] : mine.messages)
                if (!messages.count(id))
                    say(QStringLiteral("%1: message %2 is not in English.txt and is dropped").arg(lang).arg(id));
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
    if (check && differ) {
        say(QStringLiteral("run: cmake --build <build> --target update-languages"));
        return 1;
    }
    if (!check)
        for (const auto& [lang, list] : untranslated) {
            say(QStringLiteral("%1: %2 texts not translated yet:").arg(lang).arg(list.size()));
            for (const QString& s : list)
                say(QStringLiteral("  ") + s);
        }
    say(QStringLiteral("%1 lines in every language file").arg(count));
    return 0;
}
