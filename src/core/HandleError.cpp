#include "core/HandleError.h"
#include "core/PublicDec.h"
#include "platform/Platform.h"

namespace tv {

int UnhandledErrorCount = 0;

ErrInfo errInfo(const db::Error& e) {
    return ErrInfo{e.number, e.description, e.nativeError};
}

ErrInfo errInfo(const std::exception& e) {
    // VB's "Invalid procedure call or argument" is the closest general number.
    return ErrInfo{5, QString::fromUtf8(e.what()), 0};
}

namespace {

void TooManyErrors() {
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
    if (p.programEnd)
        p.programEnd->end(0);
}

} // namespace

void HandleError(const QString& tag, const ErrInfo& err) {
    auto& p = platform();
    const QString code = QStringLiteral("ErrorCode:") + tag + QStringLiteral(":N") + QString::number(err.number);
    if (p.eventLog)
        p.eventLog->write(EventType::Error, err.description + QStringLiteral("       ") + code);
    if (p.prompts)
        p.prompts->message(err.description + QStringLiteral("\r") + code + QStringLiteral("\r\n\r\n") +
                               QStringLiteral("If this error persists please contact the TV5 support team at:") +
                               QStringLiteral("\r\n") + SupportAddress(),
                           Buttons::Ok, Icon::Critical, QStringLiteral("Tallyvane"));
    ++UnhandledErrorCount;
    if (UnhandledErrorCount > 10)
        TooManyErrors();
}

} // namespace tv
