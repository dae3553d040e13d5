/*
 * Links the error handler to the error-report window through a sink that tells whether the window
 * can be used and opens it on request.
 */
#include "windows/Windows.h"

#include "core/HandleError.h"
#include "platform/Platform.h"
#include "windows/frmErrorReporting.h"

#include <QApplication>

namespace tv {

namespace {

class ErrorReportingSink : public ErrorSink {
public:
    bool canShowWindow() override {
        // A plain QCoreApplication, which has no widgets, fails this cast, and so does the null of
        // a missing application.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return false;
        auto* http = platform().http.get();
        if (!http || !http->usable())
            return false;
        return frmErrorReporting::serverBase().isValid();
    }
    void showWindow(const QString& shortReport, const QString& message) override {
        Forms::get<frmErrorReporting>().ErrorWindow(shortReport, message);
    }
};

} // namespace

void RegisterWindows() {
    SetErrorSink(std::make_unique<ErrorReportingSink>());
}

} // namespace tv
