#pragma once
// The central error handler: every procedure hands its unexpected errors here with its trace tag, then
// carries on with its next statement.
#include "platform/Db.h"
#include <QString>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace tv {

// The error as the handler sees it: number (signed, as printed), description, the database engine's own number.
struct ErrInfo {
    int32_t number = 0;
    QString description;
    int32_t nativeError = 0;
};

ErrInfo errInfo(const db::Error& e);
ErrInfo errInfo(const std::exception& e); // number 5, the description of the exception

// Runs f and keeps its error in `first` unless an earlier one is kept there: readers that report one error
// when they are done.
template <class F> void KeepFirstError(std::optional<ErrInfo>& first, F&& f) {
    try {
        f();
    } catch (const db::Error& e) {
        if (!first)
            first = errInfo(e);
    } catch (const std::exception& e) {
        if (!first)
            first = errInfo(e);
    }
}

// A list view refuses a second item with a key it holds already.
inline ErrInfo KeyNotUniqueError() {
    return ErrInfo{35602, QStringLiteral("Key is not unique in collection"), 0};
}

// Where the handler shows an error. The windows library registers the sink with the error-report window
// (RegisterWindows); without a sink an error shows in the plain message box of the prompts.
class ErrorSink {
public:
    virtual ~ErrorSink() = default;
    // Whether the error-report window can be used now.
    virtual bool canShowWindow() = 0;
    // Sends the short report and shows the error-report window; returns when it has closed.
    virtual void showWindow(const QString& shortReport, const QString& message) = 0;
    // The plain message box (the prompts' critical OK box).
    virtual void showMessage(const QString& text);
};
// Installs the sink in use and returns the one before it (nullptr: none).
std::unique_ptr<ErrorSink> SetErrorSink(std::unique_ptr<ErrorSink> sink);

// Logs the error, tells the operator (error-report window or plain message), counts it, and ends the
// program after the eleventh.
void HandleError(const QString& tag, const ErrInfo& err);
inline void HandleError(const QString& tag, const db::Error& e) {
    HandleError(tag, errInfo(e));
}

// Logs and says that there were too many errors, unloads the main window when there is one, and ends.
void TooManyErrors();

// Whether the error-report window can be used: the sink says so (a report server is configured, the network
// layer is usable and there is a widget application to show the window in). False without a sink.
bool CanShowErrorWindow();

extern int UnhandledErrorCount;

} // namespace tv
