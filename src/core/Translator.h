#pragma once
// The interface in six languages. A language file (Languages/<language>.txt in the program folder, UTF-8) holds
// one "id:text" entry per line: first the window part, pairs of lines whose blocks start with a window's
// number (see FormNames) and follow the window's control list, then the message part, ids from 100 on. Putting
// the window part into a window is windows/TranslateForm.h's.
#include "core/TranslationLineCount.h"
#include <QByteArray>
#include <QString>
#include <array>
#include <vector>

namespace tv {

struct TranslationEntry {
    int id = 0;
    QString text;
};

// Message texts by id, from 100 to the id of the loaded file's last line; ids without a line hold "".
class MessageTable {
public:
    static constexpr int First = 100;
    void clear() { texts_.clear(); }
    void reset(int last) { texts_.assign(size_t(last - First + 1), QString()); }
    bool isEmpty() const { return texts_.empty(); }
    int last() const { return First + int(texts_.size()) - 1; }
    bool contains(int id) const { return id >= First && id <= last(); }
    QString& operator[](int id) { return texts_[size_t(id - First)]; }
    // "" for an id outside the table.
    QString value(int id) const { return contains(id) ? texts_[size_t(id - First)] : QString(); }

private:
    std::vector<QString> texts_;
};

// The windows by number, 1 to 32; "" where a number names no window.
extern std::array<QString, 33> FormNames;
// The loaded file's lines in file order (the file's first line is element 0).
extern std::vector<TranslationEntry> TranslationEntries;
extern MessageTable TranslatedMessages;

void InitFormNames();
// The window's number, 0 when it is not in the table (names compare exactly).
int FormNumber(const QString& name);

// Loads Languages/<language>.txt; on any fault shows one "Translation Error" message and keeps what was loaded.
bool LoadTranslation(const QString& language);
// Qt's own words (the buttons of message boxes, the file dialogs) follow the loaded language: the name of Qt's
// translation for a language of ours ("" for English and unknown names), and the switch to it.
QString QtTranslationName(const QString& language);
void UseQtTranslation(const QString& language);
// The text of message id in the current language, or the given English text (also where the file gives none).
QString Translate(int id, const QString& defaultText);

// The numeric value of an id field: leading blanks skipped, reading stops at the first character that cannot
// continue the number, no number gives 0. Values beyond the int range are clamped.
int TranslationId(const QString& field);
// Splits a file into entries (LF or CRLF line ends). False, with the reason, for an empty line or a line
// without a colon. maxLines stops reading early (0: no limit); the caller sees the count go over it.
bool ParseTranslationFile(const QByteArray& content, std::vector<TranslationEntry>& out, QString* error = nullptr,
                          int maxLines = 0);

} // namespace tv
