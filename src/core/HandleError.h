#pragma once
// The central error handler: every procedure hands its unexpected errors here with its trace tag, then
// carries on with its next statement.
#include "platform/Db.h"
#include <QString>
#include <cstdint>
#include <exception>

namespace tv {

// The error as the handler sees it: number (signed, as printed), description, provider's native number.
struct ErrInfo {
    int32_t number = 0;
    QString description;
    int32_t nativeError = 0;
};

ErrInfo errInfo(const db::Error& e);
ErrInfo errInfo(const std::exception& e); // number 5, the description of the exception

// Logs the error, tells the operator (error-report window or plain message), counts it, and ends the
// program after the eleventh.
void HandleError(const QString& tag, const ErrInfo& err);
inline void HandleError(const QString& tag, const db::Error& e) {
    HandleError(tag, errInfo(e));
}

// Logs and says that there were too many errors, unloads the main window when there is one, and ends.
void TooManyErrors();

// Whether the error-report window can be used: a report server is configured, the network layer is usable
// and there is a widget application to show the window in.
bool CanShowErrorWindow();

extern int UnhandledErrorCount;

} // namespace tv
