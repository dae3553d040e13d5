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

void HandleError(const QString& tag, const ErrInfo& err);
inline void HandleError(const QString& tag, const db::Error& e) {
    HandleError(tag, errInfo(e));
}

extern int UnhandledErrorCount;

} // namespace tv
