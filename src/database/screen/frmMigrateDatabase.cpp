/*
 * Asks the operator what to copy in a database move and records the answer; no data is moved here.
 * A caller runs ShowModal and then reads MigrateRequested and the check boxes. The button sets the
 * flag and hides the dialog, while closing it only hides it, so the flag alone tells the two
 * apart.
 */
#include "database/screen/frmMigrateDatabase.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

TV_REGISTER_FORM(frmMigrateDatabase);

frmMigrateDatabase::frmMigrateDatabase() : QDialog(nullptr), Form(this) {
    setObjectName(QStringLiteral("frmMigrateDatabase"));
    setWindowTitle(QStringLiteral("Migrate Database"));
    setModal(true);

    cboxSettings = control(new QCheckBox(this), "cboxSettings");
    setCaption(cboxSettings, QStringLiteral("Copy Settings"));
    cboxSettings->setToolTip(QStringLiteral("This will copy all the Server's Settings over to the new database.  If "
                                            "unchecked all defaults will be restored."));
    cboxSettings->setChecked(true);

    cboxData = control(new QCheckBox(this), "cboxData");
    setCaption(cboxData, QStringLiteral("Copy all Print Tracking Data"));
    cboxData->setToolTip(QStringLiteral("This will copy all the Print Job Data over to the new Database.  If copying "
                                        "from a multi-server database only print jobs local to the migrating server "
                                        "will be copied."));
    cboxData->setChecked(true);

    cmdMigrate = control(new QPushButton(this), "cmdMigrate");
    setCaption(cmdMigrate, QStringLiteral("Migrate"));
    // As the default button it is also pressed by Enter.
    cmdMigrate->setDefault(true);

    cboxDeleteDatabase = control(new QCheckBox(this), "cboxDeleteDatabase");
    setCaption(cboxDeleteDatabase,
               QStringLiteral("Delete Local Printer Information from this Database after migration"));
    cboxDeleteDatabase->setToolTip(QStringLiteral("This will delete all previously gathered Print Job Information "
                                                  "from the original database.  It will only remove Printers that "
                                                  "are local to the machine being migrated."));
    cboxDeleteDatabase->setChecked(true);
    // Hidden explicitly, so showing the dialog does not bring it up, and the layout leaves no gap
    // for it.
    cboxDeleteDatabase->setVisible(false);
    // A check box fills its background in the button colour; the form's colour goes to its window colour.
    for (QCheckBox* box : {cboxSettings, cboxData, cboxDeleteDatabase})
        box->setBackgroundRole(QPalette::Window);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdMigrate);
    buttons->addStretch(1);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(twipsToPixels(360), twipsToPixels(300), twipsToPixels(360), twipsToPixels(300));
    all->setSpacing(twipsToPixels(180));
    all->addWidget(cboxSettings);
    all->addWidget(cboxData);
    all->addWidget(cboxDeleteDatabase);
    all->addSpacing(twipsToPixels(120));
    all->addLayout(buttons);
    setMinimumWidth(twipsToPixels(4200));

    connect(cmdMigrate, &QPushButton::clicked, this, [this] { cmdMigrate_Click(); }); // throws nothing
}

void frmMigrateDatabase::formLoad() {
    MigrateRequested = false;
    SetupForm(*this, 0);
}

// A visible dialog is hidden and the unload refused, which keeps the state of the boxes. Once
// hidden, it lets the unload go ahead, so it does not hold up a later one.
bool frmMigrateDatabase::formQueryUnload() {
    if (!isVisible())
        return true;
    hide();
    return false;
}

void frmMigrateDatabase::ShowModal() {
    // Loading happens once but showing can happen often; without this reset a Migrate from an
    // earlier showing would still count.
    MigrateRequested = false;
    // Over the main window, wherever it stands.
    if (Form* main = Forms::mainForm()) {
        // The size must be settled before width() and height() are used. With the main window
        // centred at 800, 500 and a dialog of 300 by 200, the corner goes to 650, 400.
        adjustSize();
        const QRect m = main->widget()->window()->geometry();
        move(m.center() - QPoint(width() / 2, height() / 2));
    }
    Form::ShowModal();
}

void frmMigrateDatabase::cmdMigrate_Click() {
    // Set before hiding, since hiding ends the modal showing and the caller may read the flag at
    // once.
    MigrateRequested = true;
    hide();
}

} // namespace tv
