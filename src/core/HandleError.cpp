#include "core/HandleError.h"
#include "core/Database.h"
#include "core/Hooks.h"
#include "core/PublicDec.h"
#include "platform/Platform.h"

namespace tv {

int UnhandledErrorCount = 0;

ErrInfo errInfo(const db::Error& e) {
    // A damaged file says so, naming it, whichever statement came upon the damage.
    if (db::isDamaged(e) && !e.file.isEmpty())
        return ErrInfo{e.number, DamagedDatabaseText(e.file, e.description), e.nativeError};
    return ErrInfo{e.number, e.description, e.nativeError};
}

ErrInfo errInfo(const std::exception& e) {
    // 5, "Invalid procedure call or argument", is the closest general error number the handler knows.
    return ErrInfo{5, QString::fromUtf8(e.what()), 0};
}

namespace {

// The error window and the message boxes process events, so another handler can fail while an error is
// being reported. Such a nested error takes the plain message box and never opens a second window.
int handlerDepth = 0;
// Unloading the main window runs its handlers, which can fail and come back here.
bool endingProgram = false;

struct DepthGuard {
    DepthGuard() { ++handlerDepth; }
    ~DepthGuard() { --handlerDepth; }
};

void plainBox(const QString& text) {
    if (auto* prompts = platform().prompts.get())
        prompts->message(text, Buttons::Ok, Icon::Critical, QStringLiteral("Tallyvane"));
}

std::unique_ptr<ErrorSink>& currentSink() {
    static std::unique_ptr<ErrorSink> sink;
    return sink;
}

void showPlainMessage(const ErrInfo& err, const QString& code) {
    const QString text = err.description + QStringLiteral("\r") + code + QStringLiteral("\r\n\r\n") +
                         QStringLiteral("If this error persists please contact the TV5 support team at:") +
                         QStringLiteral("\r\n") + SupportAddress();
    if (ErrorSink* sink = currentSink().get())
        sink->showMessage(text);
    else
        plainBox(text);
}

} // namespace

void ErrorSink::showMessage(const QString& text) {
    plainBox(text);
}

std::unique_ptr<ErrorSink> SetErrorSink(std::unique_ptr<ErrorSink> sink) {
    auto old = std::move(currentSink());
    currentSink() = std::move(sink);
    return old;
}

void TooManyErrors() {
    if (endingProgram)
        return;
    endingProgram = true;
    auto& p = platform();
    if (p.eventLog)
        p.eventLog->write(EventType::Error,
                          QStringLiteral("  The Tallyvane Scheduler had more than ") + QStringLiteral("10") +
                              QStringLiteral(" unhandled errors since it has started, and has stopped running so "
                                             "that it doesn't fill up your application log.  Please review your "
                                             "application log to determine the issue."));
    if (p.prompts)
        p.prompts->message(
            QStringLiteral("The Tallyvane Application has had more than ") + QStringLiteral("10") +
                QStringLiteral(" unhandled errors since it has started, and has stopped running so that it doesn't "
                               "fill up your application log.  Please review your application log to determine the "
                               "issue.  If this doesn't resolve the issue you might also attempt rebooting and "
                               "reinstalling in case a file has become corrupted."),
            Buttons::Ok, Icon::None, QStringLiteral("Tallyvane"));
    // During start-up there is no main window yet; the program still ends.
    if (UnloadMainWindowHook) {
        try {
            UnloadMainWindowHook();
        } catch (const std::exception&) {
            // The program ends whatever the windows did.
        }
    }
    if (p.programEnd)
        p.programEnd->end(0);
    endingProgram = false;
}

bool CanShowErrorWindow() {
    try {
        ErrorSink* sink = currentSink().get();
        return sink && sink->canShowWindow();
    } catch (const std::exception&) {
        return false;
    }
}

void HandleError(const QString& tag, const ErrInfo& err) {
    DepthGuard depth;
    auto& p = platform();
    const QString number = QString::number(err.number);
    const QString code = QStringLiteral("ErrorCode:") + tag + QStringLiteral(":N") + number;
    if (p.eventLog)
        p.eventLog->write(EventType::Error, err.description + QStringLiteral("       ") + code);

    if (handlerDepth == 1 && !NeverSendErrors && CanShowErrorWindow()) {
        currentSink()->showWindow(QStringLiteral("AutoSendError=") + tag + QStringLiteral(":") + number,
                                  err.description + QStringLiteral("\r\n\r\n") + code);
    } else {
        showPlainMessage(err, code);
    }

    ++UnhandledErrorCount;
    if (UnhandledErrorCount > 10)
        TooManyErrors();
}

} // namespace tv
