#pragma once
// The error-report window: sends a short report of an error at once and offers to send a fuller one with
// the operator's e-mail address and a description of the task.
#include "windows/Forms.h"
#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tv {

// Loaded through Forms (Forms::get<frmErrorReporting>()) by the call that reports an error; unloaded by its
// buttons, its close button or the fallback message.
class frmErrorReporting : public QDialog, public Form {
    Q_OBJECT
public:
    frmErrorReporting();
    ~frmErrorReporting() override;

    // Sends the short report, then shows the window modally; returns when it has closed.
    void ErrorWindow(const QString& shortReport, const QString& message);
    // Sends the short report without showing the window.
    void ErrorWindowHidden(const QString& shortReport, const QString& message);

    // Handlers of the controls, also called by tests.
    void cmdSend_Click();
    void cmdDontSend_Click();
    void cboxNeverSend_Click();
    // Closes the window; the unload handling runs once.
    void unload();

    QString message() const { return message_; }
    QString taskCode() const { return taskCode_; }

    // The report server from the settings (scheme, host and port); invalid when none is configured or it is
    // not an http or https address.
    static QUrl serverBase();
    // The two requests. Invalid when no server is configured.
    static QUrl shortReportUrl(const QString& shortReport, const QString& message);
    static QUrl fullReportUrl(const QString& email, const QString& errorValue, const QString& task);

    QLabel* lblErrorInfo;
    QLabel* lblError;
    QLabel* lblEmail;
    QLineEdit* txtEmail;
    QLabel* lblAdditinoal;
    QPlainTextEdit* txtAdditionalInfo;
    QPushButton* cmdSend;
    QPushButton* cmdDontSend;
    QCheckBox* cboxNeverSend;
    QLabel* fraWaiting;

protected:
    void formLoad() override;
    void formUnload() override;
    void done(int result) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void ShowFallbackErrorMessage();
    void WaitSeconds(double seconds);
    void sendShortReport(const QString& shortReport);
    void placeWaitingLabel();

    QString message_;
    QString taskCode_;
};

} // namespace tv
