/*
 * Answers the program's prompts from a script. Each expect method queues one answer of its kind;
 * each overridden prompt method builds a PromptRecord and passes it to take(), which stores the
 * record and hands over the front answer if the kinds match. The prompt method then returns that
 * answer, or its closing value when take() gave nothing. Answers are used strictly in the order
 * they were queued, across all kinds.
 */
#include "ScriptedPrompts.h"
#include "windows/Forms.h"

#include <gtest/gtest.h>

namespace tv {

const char* promptKindName(PromptKind k) {
    switch (k) {
    case PromptKind::Message:
        return "message box";
    case PromptKind::Input:
        return "input box";
    case PromptKind::SaveFile:
        return "save-file dialog";
    case PromptKind::OpenFile:
        return "open-file dialog";
    case PromptKind::Folder:
        return "folder dialog";
    case PromptKind::Color:
        return "colour dialog";
    }
    return "prompt";
}

namespace {
// Both yes/no boxes close with No, whichever button is their default; a set not named here closes
// with Cancel.
Answer closingAnswer(Buttons b) {
    switch (b) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoDefaultNo:
        return Answer::No;
    case Buttons::AbortRetryIgnore:
        return Answer::Abort;
    default:
        return Answer::Cancel;
    }
}
} // namespace

ScriptedPrompts& ScriptedPrompts::expect(Answer answer, Action during) {
    queue_.push_back(Expected{PromptKind::Message, answer, std::nullopt, std::nullopt, std::move(during)});
    return *this;
}
// In this and the dialog methods below, nullopt plays an operator who cancels; the answer field
// stays Ok and is not read for these kinds.
ScriptedPrompts& ScriptedPrompts::expectInput(std::optional<QString> answer, Action during) {
    queue_.push_back(Expected{PromptKind::Input, Answer::Ok, std::move(answer), std::nullopt, std::move(during)});
    return *this;
}
ScriptedPrompts& ScriptedPrompts::expectSaveFile(std::optional<QString> path, Action during) {
    queue_.push_back(Expected{PromptKind::SaveFile, Answer::Ok, std::move(path), std::nullopt, std::move(during)});
    return *this;
}
ScriptedPrompts& ScriptedPrompts::expectOpenFile(std::optional<QString> path, Action during) {
    queue_.push_back(Expected{PromptKind::OpenFile, Answer::Ok, std::move(path), std::nullopt, std::move(during)});
    return *this;
}
ScriptedPrompts& ScriptedPrompts::expectFolder(std::optional<QString> folder, Action during) {
    queue_.push_back(Expected{PromptKind::Folder, Answer::Ok, std::move(folder), std::nullopt, std::move(during)});
    return *this;
}
ScriptedPrompts& ScriptedPrompts::expectColor(std::optional<QColor> color, Action during) {
    queue_.push_back(Expected{PromptKind::Color, Answer::Ok, std::nullopt, std::move(color), std::move(during)});
    return *this;
}

const PromptRecord& ScriptedPrompts::last() const {
    // Static, because the caller gets a reference that must outlive the call.
    static const PromptRecord none;
    if (records_.empty()) {
        ADD_FAILURE() << "no prompt was shown";
        return none;
    }
    return records_.back();
}

QStringList ScriptedPrompts::messageTexts() const {
    QStringList out;
    for (const auto& r : records_)
        if (r.kind == PromptKind::Message)
            out << r.text;
    return out;
}

std::optional<ScriptedPrompts::Expected> ScriptedPrompts::take(const PromptRecord& r) {
    // Recorded before any check, so an unexpected prompt shows up in records() too.
    records_.push_back(r);
    if (queue_.empty()) {
        if (failOnUnexpected)
            ADD_FAILURE() << "unexpected " << promptKindName(r.kind) << " \"" << r.title.toStdString()
                          << "\": " << r.text.toStdString();
        return std::nullopt;
    }
    // A prompt of the wrong kind leaves the queue untouched: with a folder answer in front, a
    // message box fails the test and gets its closing answer, and the folder answer still waits
    // for its dialog.
    if (queue_.front().kind != r.kind) {
        ADD_FAILURE() << "expected a " << promptKindName(queue_.front().kind) << " but got a " << promptKindName(r.kind)
                      << " \"" << r.title.toStdString() << "\": " << r.text.toStdString();
        return std::nullopt;
    }
    // Taken off before the action runs, so prompts the action itself opens are answered by the
    // entries behind it. Such a prompt also adds to records_, which can move the records: the
    // action must not use its reference after that.
    Expected e = std::move(queue_.front());
    queue_.pop_front();
    if (e.during)
        e.during(records_.back());
    return e;
}

Answer ScriptedPrompts::message(const QString& text, Buttons buttons, Icon icon, const QString& title) {
    auto e = take(PromptRecord{PromptKind::Message, text, title, buttons, icon, {}, {}, {}});
    return e ? e->answer : closingAnswer(buttons);
}

std::optional<QString> ScriptedPrompts::input(const QString& prompt, const QString& title, const QString& def) {
    auto e = take(PromptRecord{PromptKind::Input, prompt, title, Buttons::OkCancel, Icon::None, def, {}, {}});
    return e ? e->text : std::nullopt;
}

std::optional<QString> ScriptedPrompts::saveFileName(const QString& title, const QString& startPath,
                                                     const QString& filter) {
    PromptRecord r{PromptKind::SaveFile, {}, title, Buttons::OkCancel, Icon::None, startPath, filter, {}};
    // The only difference from saveFileNameNoOverwritePrompt: the test can read from the record
    // which of the two was called.
    r.confirmOverwrite = true;
    auto e = take(r);
    return e ? e->text : std::nullopt;
}

std::optional<QString> ScriptedPrompts::saveFileNameNoOverwritePrompt(const QString& title, const QString& startPath,
                                                                      const QString& filter) {
    auto e = take(PromptRecord{PromptKind::SaveFile, {}, title, Buttons::OkCancel, Icon::None, startPath, filter, {}});
    return e ? e->text : std::nullopt;
}

std::optional<QString> ScriptedPrompts::openFileName(const QString& title, const QString& startDir,
                                                     const QString& filter) {
    auto e = take(PromptRecord{PromptKind::OpenFile, {}, title, Buttons::OkCancel, Icon::None, startDir, filter, {}});
    return e ? e->text : std::nullopt;
}

std::optional<QString> ScriptedPrompts::folder(const QString& title, const QString& startDir) {
    auto e = take(PromptRecord{PromptKind::Folder, {}, title, Buttons::OkCancel, Icon::None, startDir, {}, {}});
    return e ? e->text : std::nullopt;
}

std::optional<int32_t> ScriptedPrompts::color(int32_t initialRgb) {
    auto e =
        take(PromptRecord{PromptKind::Color, {}, {}, Buttons::OkCancel, Icon::None, {}, {}, colorFromRgb(initialRgb)});
    // An invalid QColor counts as a cancelled dialog, like nullopt.
    if (!e || !e->color || !e->color->isValid())
        return std::nullopt;
    return colorToRgb(*e->color);
}

} // namespace tv
