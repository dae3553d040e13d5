#include "windows/QtPlatform.h"

#include "windows/Forms.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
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

// Qt's own save dialog reads a name with double quotes in it as a list of quoted names and hands back one of
// them, in whatever folder it shows. Such a name is taken here as the operator typed it (a path of its own, or a
// name in the folder shown), so the caller judges the path that was asked for.
class TypedNameSaveDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QString typed; // set when the typed name had quotes

    void accept() override {
        const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString text = edit ? edit->text() : QString();
        if (!text.contains(QLatin1Char('"'))) {
            QFileDialog::accept();
            return;
        }
        QString path = text;
        if (path.startsWith(QStringLiteral("~/")))
            path = QDir::homePath() + path.mid(1);
        path = directory().absoluteFilePath(path);
        const QFileInfo info(path);
        if (info.isDir()) {
            setDirectory(path);
            return;
        }
        if (info.exists() && !testOption(DontConfirmOverwrite) &&
            QMessageBox::warning(this, windowTitle(),
                                 QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        typed = path;
        QDialog::accept();
    }
};

std::optional<QString> saveDialog(QWidget* parent, const QString& title, const QString& startPath,
                                  const QString& filter, bool confirmOverwrite) {
    TypedNameSaveDialog dialog(parent, title, startPath, qtFilter(filter));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return nonEmpty(dialog.typed.isEmpty() ? dialog.selectedFiles().value(0) : dialog.typed);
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
    return saveDialog(parent(), title, startPath, filter, true);
}

std::optional<QString> QtPrompts::saveFileNameNoOverwritePrompt(const QString& title, const QString& startPath,
                                                                const QString& filter) {
    return saveDialog(parent(), title, startPath, filter, false);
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
