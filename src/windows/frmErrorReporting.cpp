#include "windows/frmErrorReporting.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tv {

namespace {

// A value inside a query: everything but the unreserved characters and ":" is percent-encoded, so "&", "=",
// "+", "#" and blanks in an operator's text cannot change the request's keys.
QString queryValue(const QString& v) {
    return QString::fromLatin1(QUrl::toPercentEncoding(v, QByteArray(":")));
}

QUrl reportUrl(const QString& path, const QString& encodedQuery) {
    QUrl url = frmErrorReporting::serverBase();
    if (!url.isValid())
        return QUrl();
    url.setPath(path);
    url.setQuery(encodedQuery, QUrl::StrictMode);
    return url;
}

// Labels show the message's CR LF pairs as line breaks.
QString forDisplay(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

frmErrorReporting::frmErrorReporting() : QDialog(nullptr), Form(this) {
    setObjectName(QStringLiteral("frmErrorReporting"));
    setWindowTitle(QStringLiteral("Tallyvane 5 - Error"));

    lblErrorInfo = control(new QLabel(this), "lblErrorInfo");
    // Descriptions may hold "<" (group names do); never read them as markup.
    lblErrorInfo->setTextFormat(Qt::PlainText);
    lblErrorInfo->setWordWrap(true);
    lblErrorInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblErrorInfo->setMinimumHeight(90);

    lblError = control(new QLabel(QStringLiteral("Error:"), this), "lblError");
    lblError->setTextFormat(Qt::PlainText);
    lblError->setTextInteractionFlags(Qt::TextSelectableByMouse);

    lblEmail = control(new QLabel(QStringLiteral("Email Address (Optional)"), this), "lblEmail");
    txtEmail = control(new QLineEdit(this), "txtEmail");

    lblAdditinoal =
        control(new QLabel(QStringLiteral("The task were you attempting to perform when TV5 caused the error:"), this),
                "lblAdditinoal");
    lblAdditinoal->setWordWrap(true);
    txtAdditionalInfo = control(new QPlainTextEdit(this), "txtAdditionalInfo");
    txtAdditionalInfo->setTabChangesFocus(true);

    cmdSend = control(new QPushButton(QStringLiteral("Send Error Info to Hollimere"), this), "cmdSend");
    cmdSend->setAutoDefault(false);
    cmdDontSend = control(new QPushButton(QStringLiteral("Close Error Screen"), this), "cmdDontSend");
    cmdDontSend->setAutoDefault(false);
    cboxNeverSend =
        control(new QCheckBox(QStringLiteral("Never Send Error Information to Hollimere"), this), "cboxNeverSend");

    // Stands over the other controls while the full report is sent, so it is not part of the layout.
    fraWaiting = control(new QLabel(QStringLiteral("Please Wait.  Sending Information..."), this), "fraWaiting");
    fraWaiting->setAlignment(Qt::AlignCenter);
    fraWaiting->setFrameShape(QFrame::Box);
    fraWaiting->setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblErrorInfo);
    layout->addWidget(lblError);
    layout->addWidget(lblEmail);
    layout->addWidget(txtEmail);
    layout->addWidget(lblAdditinoal);
    layout->addWidget(txtAdditionalInfo);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdSend);
    buttons->addWidget(cmdDontSend);
    layout->addLayout(buttons);
    layout->addWidget(cboxNeverSend);
    resize(480, 320);

    for (QWidget* w : {static_cast<QWidget*>(lblError), static_cast<QWidget*>(lblEmail),
                       static_cast<QWidget*>(txtEmail), static_cast<QWidget*>(lblAdditinoal),
                       static_cast<QWidget*>(txtAdditionalInfo), static_cast<QWidget*>(fraWaiting)})
        w->hide();

    connect(cmdSend, &QPushButton::clicked, this, [this] { cmdSend_Click(); });
    connect(cmdDontSend, &QPushButton::clicked, this, [this] { cmdDontSend_Click(); });
    connect(cboxNeverSend, &QCheckBox::clicked, this, [this] { cboxNeverSend_Click(); });
}

frmErrorReporting::~frmErrorReporting() = default;

QUrl frmErrorReporting::serverBase() {
    const QString setting = ErrorReportServer().trimmed();
    if (setting.isEmpty())
        return QUrl();
    const QUrl url(setting, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    QUrl base;
    base.setScheme(scheme);
    base.setHost(url.host());
    base.setPort(url.port());
    return base;
}

QUrl frmErrorReporting::shortReportUrl(const QString& shortReport, const QString& message) {
    // Only the message's first line goes out; a text from the system or a library may end its lines with LF alone.
    QString firstLine = message;
    const qsizetype lineEnd = firstLine.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (lineEnd >= 0)
        firstLine.truncate(lineEnd);
    if (firstLine.size() > 100)
        firstLine.truncate(firstLine.at(99).isHighSurrogate() ? 99 : 100);
    firstLine.replace(QLatin1Char(' '), QLatin1Char('_'));

    const QString query = shortReport + QStringLiteral(":ver:") + QString::number(TV_VERSION_MAJOR) + QLatin1Char('.') +
                          QString::number(TV_VERSION_MINOR) + QLatin1Char('.') + QString::number(TV_VERSION_PATCH) +
                          QStringLiteral("-OS-") + QString::number(OSVersionCode) + QLatin1Char('-') + firstLine;
    // "AutoSendError=" stays as it is; what follows it is the value.
    const qsizetype eq = query.indexOf(QLatin1Char('='));
    const QString encoded = eq < 0 ? queryValue(query) : query.left(eq + 1) + queryValue(query.mid(eq + 1));
    return reportUrl(QStringLiteral("/cgi-bin/tv5error.cgi"), encoded);
}

QUrl frmErrorReporting::fullReportUrl(const QString& email, const QString& errorValue, const QString& task) {
    return reportUrl(QStringLiteral("/cgi-bin/tv5errorfr.cgi"),
                     QStringLiteral("FullReport=Email=") + queryValue(email) + QStringLiteral("&Error=") +
                         queryValue(errorValue) + QStringLiteral("&Task=") + queryValue(task));
}

void frmErrorReporting::sendShortReport(const QString& shortReport) {
    auto* http = platform().http.get();
    const QUrl url = shortReportUrl(shortReport, message_);
    // Without a server there is nowhere to send to; the operator is told nothing of it.
    if (http && url.isValid())
        http->get(url);
}

void frmErrorReporting::formLoad() {
    try {
        // The choice could not be stored.
        if (MainConnection && !MainConnection->isOpen())
            cboxNeverSend->hide();
    } catch (const std::exception&) {
        ShowFallbackErrorMessage();
    }
}

void frmErrorReporting::ErrorWindow(const QString& shortReport, const QString& message) {
    try {
        message_ = message;
        if (isUnloaded())
            return;
        sendShortReport(shortReport);
        taskCode_ = shortReport.mid(14);
        lblErrorInfo->setText(forDisplay(message));
        WaitSeconds(0.1);
        if (isUnloaded())
            return;
        Form::ShowModal();
    } catch (const std::exception&) {
        ShowFallbackErrorMessage();
    }
}

void frmErrorReporting::ErrorWindowHidden(const QString& shortReport, const QString& message) {
    try {
        message_ = message;
        if (isUnloaded())
            return;
        sendShortReport(shortReport);
        unload();
    } catch (const std::exception&) {
        ShowFallbackErrorMessage();
    }
}

void frmErrorReporting::cmdSend_Click() {
    QPointer<frmErrorReporting> self(this);
    try {
        if (lblAdditinoal->isHidden()) {
            lblError->setText(QStringLiteral("Error: ") + taskCode_);
            lblErrorInfo->hide();
            lblEmail->show();
            txtEmail->show();
            lblError->show();
            lblAdditinoal->show();
            txtAdditionalInfo->show();
            cmdSend->setText(QStringLiteral("Send Above Info Now"));
            txtEmail->setFocus();
            return;
        }

        cmdDontSend->setEnabled(false);
        cmdSend->setEnabled(false);
        auto* http = platform().http.get();
        const QUrl url = fullReportUrl(txtEmail->text(), lblError->text().mid(6), txtAdditionalInfo->toPlainText());
        if (http && url.isValid())
            http->get(url);
        fraWaiting->show();
        placeWaitingLabel();
        fraWaiting->raise();
        WaitSeconds(1.0);
        if (!self)
            return;
        // Give the request up to five more seconds; its answer is never read, and a server that does not
        // answer must not keep the operator waiting longer.
        Clock* c = platform().clock.get();
        if (c && http) {
            const qint64 noted = c->elapsedMs() / 1000;
            while (self && http->busy() && c->elapsedMs() / 1000 - noted <= 5)
                c->pause(0.05);
        }
        if (self)
            unload();
    } catch (...) { // catch-all: a button's handler: nothing may reach Qt's event loop
        if (self)
            unload();
    }
}

void frmErrorReporting::cmdDontSend_Click() {
    try {
        unload();
    } catch (...) { // catch-all: a button's handler Qt calls
        // A button's handler: the window is going either way, and nothing may reach Qt's event loop.
    }
}

void frmErrorReporting::cboxNeverSend_Click() {
    try {
        NeverSendErrors = cboxNeverSend->isChecked();
    } catch (...) { // catch-all: a check box's handler: nothing may reach Qt's event loop
        unload();
    }
}

void frmErrorReporting::unload() {
    Forms::unload(*this);
}

// Escape and the dialog's own accept and reject end here; they unload the form as its buttons do.
void frmErrorReporting::done(int result) {
    unload();
    QDialog::done(result);
}

void frmErrorReporting::formUnload() {
    try {
        // Sets the flag in every row, so every console sharing the database stops offering the window.
        // Clearing the box never writes 0.
        if (MainConnection && MainConnection->isOpen() && NeverSendErrors)
            MainConnection->execute(QStringLiteral("Update StartUp Set ErrNev = 1"));
    } catch (const std::exception&) {
        // Not stored: the window is offered again next time, which is all that is lost.
    }
}

void frmErrorReporting::ShowFallbackErrorMessage() {
    try {
        if (auto* prompts = platform().prompts.get())
            prompts->message(message_ + QStringLiteral("\r\n\r\n") +
                                 Translate(217, QStringLiteral("If this error persists please contact")) +
                                 QStringLiteral(" ") + SupportAddress(),
                             Buttons::Ok, Icon::None, QStringLiteral("Tallyvane") + QStringLiteral(" - Error"));
        unload();
    } catch (const std::exception&) {
        // The last resort of the error path has nowhere left to report to.
    }
}

void frmErrorReporting::WaitSeconds(double seconds) {
    if (Clock* c = platform().clock.get())
        c->pause(seconds);
}

void frmErrorReporting::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    placeWaitingLabel();
}

void frmErrorReporting::placeWaitingLabel() {
    const int w = qMin(width() - 40, 320);
    const int h = 60;
    fraWaiting->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

} // namespace tv
