#pragma once
// Prompts for tests: every prompt is recorded, answers come from a queue in order, and a prompt nobody
// expected fails the test.
#include "platform/Prompts.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace tv {

enum class PromptKind { Message, Input, SaveFile, OpenFile, Folder, Color };
const char* promptKindName(PromptKind k);

struct PromptRecord {
    PromptKind kind = PromptKind::Message;
    QString text; // the message, or the input box's prompt
    QString title;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    QString start;  // input default, start path or folder
    QString filter; // file dialogs
    QColor color;   // colour dialog's initial colour
    // The save-file dialog asks before replacing a file.
    bool confirmOverwrite = false;
};

class ScriptedPrompts : public Prompts {
public:
    // Runs while the prompt is "open", e.g. to check the state of a window behind it.
    using Action = std::function<void(const PromptRecord&)>;

    ScriptedPrompts& expect(Answer answer, Action during = {});
    ScriptedPrompts& expectInput(std::optional<QString> answer, Action during = {});
    ScriptedPrompts& expectSaveFile(std::optional<QString> path, Action during = {});
    ScriptedPrompts& expectOpenFile(std::optional<QString> path, Action during = {});
    ScriptedPrompts& expectFolder(std::optional<QString> folder, Action during = {});
    ScriptedPrompts& expectColor(std::optional<QColor> color, Action during = {});

    int remaining() const { return int(queue_.size()); }
    // Drops the answers no prompt took.
    void clearExpected() { queue_.clear(); }
    const std::vector<PromptRecord>& records() const { return records_; }
    const PromptRecord& last() const; // fails the test when nothing was asked
    QStringList messageTexts() const;
    void clearRecords() { records_.clear(); }

    // A prompt with no queued answer fails the test unless this is false; either way it gets the box's
    // closing answer (Ok for an OK box, Cancel where there is one, No for Yes/No, nothing for dialogs).
    bool failOnUnexpected = true;

    Answer message(const QString& text, Buttons buttons, Icon icon, const QString& title) override;
    std::optional<QString> input(const QString& prompt, const QString& title, const QString& def) override;
    std::optional<QString> saveFileName(const QString& title, const QString& startPath, const QString& filter) override;
    std::optional<QString> saveFileNameNoOverwritePrompt(const QString& title, const QString& startPath,
                                                         const QString& filter) override;
    std::optional<QString> openFileName(const QString& title, const QString& startDir, const QString& filter) override;
    std::optional<QString> folder(const QString& title, const QString& startDir) override;
    std::optional<int32_t> color(int32_t initialRgb) override;

private:
    struct Expected {
        PromptKind kind;
        Answer answer = Answer::Ok;
        std::optional<QString> text;
        std::optional<QColor> color;
        Action during;
    };
    // The queued answer for this prompt, or nullopt (with a test failure) when none fits.
    std::optional<Expected> take(const PromptRecord& r);
    std::deque<Expected> queue_;
    std::vector<PromptRecord> records_;
};

} // namespace tv
