#pragma once
// Message boxes, input boxes and file dialogs, as the console asks them (the Qt ones: windows/QtPlatform.h).
#include <QString>
#include <cstdint>
#include <optional>

namespace tv {

// Button sets and answers keep the numbers the callers store and compare (Ok 1 ... No 7).
// YesNoDefaultNo is Yes/No with the second button as the default (256 added to the set's number).
enum class Buttons : int {
    Ok = 0,
    OkCancel = 1,
    AbortRetryIgnore = 2,
    YesNoCancel = 3,
    YesNo = 4,
    RetryCancel = 5,
    YesNoDefaultNo = 260
};
enum class Answer : int { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
enum class Icon : int { None = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual Answer message(const QString& text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
                           const QString& title = QStringLiteral("Tallyvane")) = 0;
    // nullopt when cancelled.
    virtual std::optional<QString> input(const QString& prompt, const QString& title, const QString& def) = 0;
    virtual std::optional<QString> saveFileName(const QString& title, const QString& startPath,
                                                const QString& filter) = 0;
    // The same dialog, but an existing file is taken without asking whether to replace it.
    virtual std::optional<QString> saveFileNameNoOverwritePrompt(const QString& title, const QString& startPath,
                                                                 const QString& filter) {
        return saveFileName(title, startPath, filter);
    }
    virtual std::optional<QString> openFileName(const QString& title, const QString& startDir,
                                                const QString& filter) = 0;
    virtual std::optional<QString> folder(const QString& title, const QString& startDir) = 0;
    // The colour dialog, opened on a colour given as a stored colour number (red in the low byte); the chosen colour
    // in the same form.
    virtual std::optional<int32_t> color(int32_t initialRgb) = 0;
};

// For programs without windows: every dialog is answered as cancelled; how a message shows is the subclass's.
class NoDialogPrompts : public Prompts {
public:
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> saveFileName(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> openFileName(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> folder(const QString&, const QString&) override { return std::nullopt; }
    std::optional<int32_t> color(int32_t) override { return std::nullopt; }
};

} // namespace tv
