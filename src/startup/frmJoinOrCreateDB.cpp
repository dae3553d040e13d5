/*
 * Asks whether to create a database or join one, and stays open until the answer can be used. To
 * join, the typed text is normalised, the folder must hold plog.mdb and CheckDatabaseToJoin must
 * raise no objection; a failed step shows a message and leaves the dialog up. Hiding is the only
 * sign of acceptance: reject does nothing and formQueryUnload refuses while the dialog is visible.
 * CreateChosen and Location then read the widgets, which keep their values once hidden.
 */
#include "startup/frmJoinOrCreateDB.h"
#include "core/JoinCheck.h"
#include "core/ReusableCode.h"
#include "windows/ReusableCode.h"
#include "core/Translator.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "windows/StartupPictures.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tv {

TV_REGISTER_FORM(frmJoinOrCreateDB);

frmJoinOrCreateDB::frmJoinOrCreateDB()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), Form(this) {
    setObjectName(QStringLiteral("frmJoinOrCreateDB"));
    setWindowTitle(QStringLiteral("Tallyvane 5  First Run Sequence"));
    setMinimumWidth(twipsToPixels(7200));

    lblInstructions = control(new QLabel(this), "lblInstructions");
    lblInstructions->setText(
        QStringLiteral("Would you like to create a new Tallyvane Database or Join an existing Tallyvane Database.  "
                       "Joining is used for Multiple Tallyvane Servers Reporting to the same database or rejoining "
                       "a previously used database."));
    lblInstructions->setWordWrap(true);
    lblInstructions->setTextFormat(Qt::PlainText);

    // Both options are children of the group box, which makes them exclude each other. Index 0
    // means create and 1 means join, in imgChoice as well.
    fraCreateOrJoin = control(new QGroupBox(this), "fraCreateOrJoin");
    optCreateJoin[0] = control(new QRadioButton(fraCreateOrJoin), "optCreateJoin");
    setCaption(optCreateJoin[0], QStringLiteral("Create or Upgrade"));
    optCreateJoin[0]->setToolTip(QStringLiteral("Create a new Tallyvane Database"));
    optCreateJoin[1] = control(new QRadioButton(fraCreateOrJoin), "optCreateJoin");
    setCaption(optCreateJoin[1], QStringLiteral("Join Exisiting"));
    optCreateJoin[1]->setToolTip(QStringLiteral("Join an existing Tallyvane Database"));
    // setChecked does not emit clicked, so optCreateJoin_Click does not run for this first choice.
    // The disabled field, the disabled Browse button and the hidden second picture set below must
    // therefore match what it would do for index 0.
    optCreateJoin[0]->setChecked(true);

    imgChoice[0] = control(new QLabel(this), "imgChoice", ControlKind::Picture);
    imgChoice[0]->setPixmap(CreateDatabasePicture(64));
    imgChoice[1] = control(new QLabel(this), "imgChoice", ControlKind::Picture);
    imgChoice[1]->setPixmap(JoinDatabasePicture(64));
    imgChoice[1]->hide();

    txtDBLocation = control(new QLineEdit(this), "txtDBLocation");
    txtDBLocation->setToolTip(
        QStringLiteral("You can select either a local or network path for the database location"));
    txtDBLocation->setEnabled(false);
    cmdBrowse = control(new QPushButton(this), "cmdBrowse");
    setCaption(cmdBrowse, QStringLiteral("Browse"));
    cmdBrowse->setToolTip(QStringLiteral("Browse to your database's folder location"));
    cmdBrowse->setEnabled(false);
    // Without this, Enter would press Browse while it has the focus; now it goes to Continue, the
    // default button.
    cmdBrowse->setAutoDefault(false);
    cmdContinue = control(new QPushButton(this), "cmdContinue");
    setCaption(cmdContinue, QStringLiteral("Continue"));
    cmdContinue->setToolTip(QStringLiteral("Proceed to Next Step of First Run Sequence"));
    cmdContinue->setDefault(true);

    auto* options = new QVBoxLayout(fraCreateOrJoin);
    options->addWidget(optCreateJoin[0]);
    options->addWidget(optCreateJoin[1]);
    auto* pictures = new QVBoxLayout;
    pictures->addWidget(imgChoice[0]);
    pictures->addWidget(imgChoice[1]);
    auto* choice = new QHBoxLayout;
    choice->addWidget(fraCreateOrJoin, 1);
    choice->addLayout(pictures);
    auto* location = new QHBoxLayout;
    location->addWidget(txtDBLocation, 1);
    location->addWidget(cmdBrowse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdContinue);
    auto* all = new QVBoxLayout(this);
    all->addWidget(lblInstructions);
    all->addLayout(choice);
    all->addLayout(location);
    all->addLayout(buttons);

    for (QRadioButton* o : optCreateJoin)
        connect(o, &QRadioButton::clicked, this, [this] { optCreateJoin_Click(); });
    connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
    connect(cmdContinue, &QPushButton::clicked, this, [this] { cmdContinue_Click(); });
}

void frmJoinOrCreateDB::formLoad() {
    // The program folder is only a starting point, for the field and for Browse; it is checked
    // like a typed location if the operator joins.
    txtDBLocation->setText(platform().programFolder);
}

bool frmJoinOrCreateDB::formQueryUnload() {
    // While it is shown, only Continue ends the dialog; the caller unloads it once it is hidden.
    return !isVisible();
}

// QDialog calls this for a close request too. With the empty body the dialog stays visible, and
// QDialog then ignores the request.
void frmJoinOrCreateDB::reject() {}

// Escape is accepted here and goes no further. Other keys must reach QDialog, which turns Enter
// into a press of the default button.
void frmJoinOrCreateDB::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void frmJoinOrCreateDB::ShowModal() {
    Form::ShowModal();
}

bool frmJoinOrCreateDB::CreateChosen() const {
    return optCreateJoin[0]->isChecked();
}

QString frmJoinOrCreateDB::Location() const {
    return txtDBLocation->text();
}

QString frmJoinOrCreateDB::NormalizeLocation(const QString& text) {
    QString s = text;
    // The test covers nine characters but only eight are cut, so the slash stays:
    // "/srv/data/plog.mdb" becomes "/srv/data/". A folder named "myplog.mdb" is left whole,
    // because the slash must stand directly before the name. The comparison is case-sensitive.
    if (s.right(9) == QLatin1String("/plog.mdb"))
        s.chop(8);
    // Nothing typed is the root folder, never the working directory.
    return s.isEmpty() ? QStringLiteral("/") : DatabaseFolder(s);
}

// Brings the field, the button and the pictures in line with the options. The typed location is
// kept when the operator switches to create and back.
void frmJoinOrCreateDB::optCreateJoin_Click() {
    const bool create = optCreateJoin[0]->isChecked();
    txtDBLocation->setEnabled(!create);
    cmdBrowse->setEnabled(!create);
    imgChoice[0]->setVisible(create);
    imgChoice[1]->setVisible(!create);
}

void frmJoinOrCreateDB::cmdBrowse_Click() {
    const QString start = NormalizeLocation(txtDBLocation->text());
    QString chosen = BrowseForFolder(this, QStringLiteral("Select Database Location"), start);
    // An empty answer means no folder was chosen; the field keeps its text.
    if (chosen.isEmpty())
        return;
    chosen = DatabaseFolder(chosen);
    // Only a folder that holds the file reaches the field. Otherwise the earlier location stays
    // and the message explains why.
    if (FolderHoldsFile(chosen, QStringLiteral("plog.mdb"))) {
        txtDBLocation->setText(chosen);
        return;
    }
    prompts().message(Translate(246, QStringLiteral("The location you chose doesn't have an existing Tallyvane "
                                                    "database.")) +
                          QStringLiteral("\r\n") +
                          Translate(247, QStringLiteral("When choosing to join an existing database, please ensure "
                                                        "that the database exists in the specified location")),
                      Buttons::Ok, Icon::None, QStringLiteral("Tallyvane"));
}

// Creating needs no location, so it is accepted at once and whatever the field holds is not
// checked. Joining goes through each check below.
void frmJoinOrCreateDB::cmdContinue_Click() {
    if (CreateChosen()) {
        hide();
        return;
    }
    QString location = NormalizeLocation(txtDBLocation->text());
    // The service is started in its own folder; a relative folder would name another place there.
    if (QDir::isRelativePath(location))
        location = NormalizeLocation(QFileInfo(location).absoluteFilePath());
    // Written back before the checks, so the field, the messages and a later Location() all name
    // the same absolute folder. With "/opt/app" as the working directory, a typed "data" becomes
    // "/opt/app/data/".
    txtDBLocation->setText(location);
    if (FolderHoldsFile(location, QStringLiteral("plog.mdb"))) {
        // A database that cannot serve is turned down here, while nothing has been saved yet.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const JoinRefusal refusal = CheckDatabaseToJoin(location);
        // Override cursors are stacked, so each one set needs one restore. It comes before the
        // message, which would otherwise appear under a wait cursor.
        QGuiApplication::restoreOverrideCursor();
        if (refusal == JoinRefusal::None) {
            hide();
            return;
        }
        prompts().message(JoinRefusalMessage(refusal, location), Buttons::Ok, Icon::Exclamation,
                          QStringLiteral("Tallyvane"));
        return;
    }
    // Reached when the folder holds no plog.mdb. The dialog stays open with the normalised
    // location in the field, ready to be corrected.
    prompts().message(QStringLiteral("'") + location + QStringLiteral("' ") +
                          Translate(248, QStringLiteral("doesn't appear to have an existing Tallyvane database.")) +
                          QStringLiteral("\r\n") +
                          Translate(249, QStringLiteral("When choosing to join an existing database, please ensure "
                                                        "that the database exists in the specified location")),
                      Buttons::Ok, Icon::None, QStringLiteral("Tallyvane"));
}

} // namespace tv
