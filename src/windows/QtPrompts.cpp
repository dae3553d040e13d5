#include "windows/QtPlatform.h"

#include "windows/Forms.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace tv {

namespace {

// The console's texts break lines with CR LF or a lone CR; the message box wants LF.
QString displayText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

struct ButtonSet {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton def;    // the first button, which has the focus
    QMessageBox::StandardButton escape; // what closing the box answers
};

ButtonSet buttonSet(Buttons b) {
    using B = QMessageBox;
    switch (b) {
    case Buttons::OkCancel:
        return {B::Ok | B::Cancel, B::Ok, B::Cancel};
    case Buttons::AbortRetryIgnore:
        return {B::Abort | B::Retry | B::Ignore, B::Abort, B::Abort};
    case Buttons::YesNoCancel:
        return {B::Yes | B::No | B::Cancel, B::Yes, B::Cancel};
    case Buttons::YesNo:
        return {B::Yes | B::No, B::Yes, B::No};
    case Buttons::YesNoDefaultNo:
        return {B::Yes | B::No, B::No, B::No};
    case Buttons::RetryCancel:
        return {B::Retry | B::Cancel, B::Retry, B::Cancel};
    case Buttons::Ok:
        break;
    }
    return {B::Ok, B::Ok, B::Ok};
}

Answer answerOf(int button, QMessageBox::StandardButton escape) {
    switch (button) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Abort:
        return Answer::Abort;
    case QMessageBox::Retry:
        return Answer::Retry;
    case QMessageBox::Ignore:
        return Answer::Ignore;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return answerOf(escape, escape); // closed without a button: the box's escape answer
    }
}

QMessageBox::Icon iconOf(Icon i) {
    switch (i) {
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Exclamation:
        return QMessageBox::Warning;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Filters may come in the common-dialog form "Text files (*.txt)|*.txt|All files|*.*"; Qt wants
// "Text files (*.txt);;All files (*.*)".
QString qtFilter(const QString& filter) {
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& desc = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        out << (desc.contains(QLatin1Char('(')) ? desc : desc + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return out.join(QStringLiteral(";;"));
}

std::optional<QString> nonEmpty(const QString& s) {
    if (s.isEmpty())
        return std::nullopt;
    return s;
}

} // namespace

QWidget* QtPrompts::parent() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QApplication::activeWindow();
}

Answer QtPrompts::message(const QString& text, Buttons buttons, Icon icon, const QString& title) {
    const ButtonSet set = buttonSet(buttons);
    QMessageBox box(iconOf(icon), title, displayText(text), set.buttons, parent());
    box.setTextFormat(Qt::PlainText); // texts may hold '<' (group names such as "<Special> Everyone")
    box.setDefaultButton(set.def);
    box.setEscapeButton(set.escape);
    return answerOf(box.exec(), set.escape);
}

std::optional<QString> QtPrompts::input(const QString& prompt, const QString& title, const QString& def) {
    bool ok = false;
    const QString s = QInputDialog::getText(parent(), title, displayText(prompt), QLineEdit::Normal, def, &ok);
    if (!ok)
        return std::nullopt;
    return s;
}

std::optional<QString> QtPrompts::saveFileName(const QString& title, const QString& startPath, const QString& filter) {
    return nonEmpty(QFileDialog::getSaveFileName(parent(), title, startPath, qtFilter(filter)));
}

std::optional<QString> QtPrompts::saveFileNameNoOverwritePrompt(const QString& title, const QString& startPath,
                                                                const QString& filter) {
    return nonEmpty(QFileDialog::getSaveFileName(parent(), title, startPath, qtFilter(filter), nullptr,
                                                 QFileDialog::DontConfirmOverwrite));
}

std::optional<QString> QtPrompts::openFileName(const QString& title, const QString& startDir, const QString& filter) {
    return nonEmpty(QFileDialog::getOpenFileName(parent(), title, startDir, qtFilter(filter)));
}

std::optional<QString> QtPrompts::folder(const QString& title, const QString& startDir) {
    return nonEmpty(QFileDialog::getExistingDirectory(parent(), title, startDir));
}

std::optional<int32_t> QtPrompts::color(int32_t initialRgb) {
    const QColor c = QColorDialog::getColor(colorFromRgb(initialRgb), parent());
    if (!c.isValid())
        return std::nullopt;
    return colorToRgb(c);
}

} // namespace tv
