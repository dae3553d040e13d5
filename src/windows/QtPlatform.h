#pragma once
// The implementations of platform interfaces that need a desktop: Qt's message boxes and dialogs, the end of the
// event loop, the modal loop of a form, and the desktop's browser and programs. main() installs them; tests use fakes.
#include "platform/ModalDriver.h"
#include "platform/Prompts.h"
#include "platform/System.h"

#include <QString>

class QWidget;

namespace tv {

class QtPrompts : public Prompts {
public:
    Answer message(const QString& text, Buttons buttons, Icon icon, const QString& title) override;
    std::optional<QString> input(const QString& prompt, const QString& title, const QString& def) override;
    std::optional<QString> saveFileName(const QString& title, const QString& startPath, const QString& filter) override;
    std::optional<QString> saveFileNameNoOverwritePrompt(const QString& title, const QString& startPath,
                                                         const QString& filter) override;
    std::optional<QString> openFileName(const QString& title, const QString& startDir, const QString& filter) override;
    std::optional<QString> folder(const QString& title, const QString& startDir) override;
    std::optional<int32_t> color(int32_t initialRgb) override;

private:
    static QWidget* parent();
};

// Runs the dialog's own loop (QDialog::exec); the forms shown modally are dialogs.
class QtModalDriver : public ModalDriver {
public:
    void showModal(QObject& window) override;
};

class QtProgramEnd : public ProgramEnd {
public:
    void end(int code) override;
};

class DesktopShell : public Shell {
public:
    // The desktop's opener and how long to wait for its answer. An opener that ends with a status other than 0
    // (no browser, no desktop) has failed. One that is still running after the wait may be keeping a browser in
    // front: the call counts it as opened, and its failure, should it come, is told through failedLater.
    explicit DesktopShell(QString opener = QStringLiteral("xdg-open"), int waitMs = 2000)
        : opener_(std::move(opener)), waitMs_(waitMs) {}
    bool openUrl(const QUrl& url, std::function<void()> failedLater) override;
    bool startProgram(const QString& program, const QStringList& args, bool hidden) override;

private:
    QString opener_;
    int waitMs_;
};

} // namespace tv
