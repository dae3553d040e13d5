/*
 * Lets the operator choose a database folder and hands it to the move. The path field holds the
 * choice: the folder tree, the drive list and the browse dialog all end by writing to it, and
 * applying passes on only that text. folderListPath_ remembers the folder the tree should show,
 * because the file model reads folders in the background and may not know it yet. formLoad fills
 * the drive list before it selects anything, since the volume of a path is looked up in that list.
 * The move lets events through while it waits, so code after it must expect the screen to be gone.
 */
#include "database/screen/frmAccessSettings.h"

#include "core/PublicDec.h"
#include "core/ReusableCode.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "database/LocationChange.h"
#include "database/LocationPath.h"
#include "database/screen/ConsoleLocationPort.h"
#include "platform/MountTable.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "windows/StartupPictures.h"
#include "windows/ReusableCode.h"

#include <QComboBox>
#include <QFile>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <cerrno>
#include <sys/stat.h>

namespace tv {

TV_REGISTER_FORM(frmAccessSettings);

frmAccessSettings::frmAccessSettings() : QWidget(nullptr), Form(this) {
    setObjectName(QStringLiteral("frmAccessSettings"));
    setWindowTitle(QStringLiteral("Database Location"));
    resize(twipsToPixels(8880), twipsToPixels(6600));

    lblTopInstructions = control(new QLabel(this), "lblTopInstructions");
    setCaption(lblTopInstructions, QStringLiteral("Type or browse to desired path and then click the Apply Changes "
                                                  "button to set the location of the Tallyvane Database.  "));
    lblTopInstructions->setWordWrap(true);

    lblAccessPath = control(new QLabel(this), "lblAccessPath");
    setCaption(lblAccessPath, QStringLiteral("Database Location"));

    fldAccessPath = control(new QLineEdit(this), "fldAccessPath");
    fldAccessPath->setToolTip(QStringLiteral("Enter path for Database location or browse to new location below"));

    cmdBrowse = control(new QPushButton(this), "cmdBrowse");
    setCaption(cmdBrowse, QStringLiteral("Browse For Location"));
    cmdBrowse->setAutoDefault(false);

    dlbDrive = control(new QComboBox(this), "dlbDrive", ControlKind::ComboBox);
    dlbDrive->setToolTip(QStringLiteral("Browse to new location or enter path for Database location above"));

    dlbFolders = control(new QTreeView(this), "dlbFolders", ControlKind::Other);
    dlbFolders->setToolTip(QStringLiteral("Browse to new location or enter path for Database location above"));
    folders_ = new QFileSystemModel(this);
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // Starts the model's reading and watching of the file system; the folder at the top of the
    // tree is set separately, by SetFolderListPath.
    folders_->setRootPath(QStringLiteral("/"));
    dlbFolders->setModel(folders_);
    for (int c = 1; c < folders_->columnCount(); ++c)
        dlbFolders->hideColumn(c);
    dlbFolders->setHeaderHidden(true);
    dlbFolders->setMinimumHeight(twipsToPixels(2400));

    cmdApply = control(new QPushButton(this), "cmdApply");
    setCaption(cmdApply, QStringLiteral("Apply Changes"));
    cmdApply->setToolTip(QStringLiteral("Update path to Database"));
    cmdApply->setAutoDefault(false);

    lblInstructions = control(new QLabel(this), "lblInstructions");
    setCaption(lblInstructions,
               QStringLiteral("If you choose to have your database located on another machine in your network, then "
                              "make sure that the location is shared out with adequate permissions for Tallyvane, and "
                              "ensure that the Tallyvane service is logging in using a network account with access to "
                              "the shared database location."));
    lblInstructions->setWordWrap(true);

    Image1 = control(new QLabel(this), "Image1", ControlKind::Picture);
    Image1->setPixmap(JoinDatabasePicture(64));
    Image1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addWidget(lblTopInstructions, 1);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(lblAccessPath);
    pathRow->addWidget(fldAccessPath, 1);
    pathRow->addWidget(cmdBrowse);

    auto* applyRow = new QHBoxLayout;
    applyRow->addStretch(1);
    applyRow->addWidget(cmdApply);

    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(twipsToPixels(240), twipsToPixels(240), twipsToPixels(240), twipsToPixels(240));
    all->addLayout(top);
    all->addSpacing(twipsToPixels(120));
    all->addLayout(pathRow);
    all->addWidget(dlbDrive);
    all->addWidget(dlbFolders, 1);
    all->addLayout(applyRow);
    all->addWidget(lblInstructions);

    // Every handler runs as a step: nothing that is thrown reaches Qt's event loop.
    connect(cmdApply, &QPushButton::clicked, this, [this] {
        Trace t(QStringLiteral("FAS:1"));
        t.run([&] { cmdApply_Click(); });
    });
    connect(cmdBrowse, &QPushButton::clicked, this, [this] {
        Trace t(QStringLiteral("FAS:Browse"));
        t.run([&] { cmdBrowse_Click(); });
    });
    // The Enter key in the path runs the command and goes no further.
    connect(fldAccessPath, &QLineEdit::returnPressed, this, [this] {
        Trace t(QStringLiteral("FAS:5"));
        t.run([&] { cmdApply_Click(); });
    });
    // activated comes only from the user's own choice, not from setCurrentIndex, so selectDrive
    // can restore a drive without calling dlbDrive_Change again.
    connect(dlbDrive, &QComboBox::activated, this, [this] {
        Trace t(QStringLiteral("FAS:2"));
        t.run([&] { dlbDrive_Change(); });
    });
    // The folders are read in the background: the list shows the current folder once its parent has been read.
    connect(folders_, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        Trace t(QStringLiteral("FAS:3"));
        t.run([&] {
            // True for the folder itself and its ancestors. With "/mnt/data" remembered, "/mnt"
            // matches through "/mnt/", while "/mn" does not; the root needs its own case because
            // adding a slash to it would give "//".
            if (folderListPath_ == loaded || folderListPath_.startsWith(loaded + QLatin1Char('/')) ||
                (loaded == QLatin1String("/") && folderListPath_.startsWith(loaded)))
                showFolderListPath();
        });
    });
    // The selection model comes into being with setModel, so this connection has to follow it;
    // another setModel call would leave it attached to the old one.
    connect(dlbFolders->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                Trace t(QStringLiteral("FAS:3"));
                t.run([&] {
                    if (!current.isValid())
                        return;
                    folderListPath_ = folders_->filePath(current);
                    dlbFolders_Change();
                });
            });
}

void frmAccessSettings::formLoad() {
    Trace t(QStringLiteral("FAS:4"));
    t.run([&] { SetupForm(*this, 0); });
    // A step of its own: if the path cannot be read, the rest of the load still runs, with
    // DBFolder as it was.
    t.run([&] { DBFolder = DatabaseFolder(ReadDBPath()); });
    fldAccessPath->setText(DBFolder);
    fillDrives();

    struct stat st {};
    const bool there = !DBFolder.isEmpty() && ::stat(QFile::encodeName(DBFolder).constData(), &st) == 0;
    // ENOENT and ENOTDIR mean that the path does not exist, which leads to the message below.
    // Another error, such as EACCES, says nothing about that, so the stored path stays in the
    // field.
    if (!there && !DBFolder.isEmpty() && errno != ENOENT && errno != ENOTDIR)
        return; // the device is not available: nothing more to show
    if (!there || !S_ISDIR(st.st_mode)) {
        prompts().message(
            Translate(191, QStringLiteral("The previous path can no longer be found.")) + QStringLiteral("\r") +
                Translate(192, QStringLiteral("Current DB Path is:")) + QStringLiteral("\r") + DBFolder +
                QStringLiteral("\r") +
                Translate(193, QStringLiteral("Please make sure the path exists and that you have access to it.")) +
                QStringLiteral("\r") +
                Translate(194, QStringLiteral("Otherwise you will need to create a new database in a new location.")),
            Buttons::Ok, Icon::None, Translate(195, QStringLiteral("Path Not Found")));
        // The program's folder becomes the suggestion, but DBFolder keeps the lost path, which
        // apply() later records as the old folder.
        fldAccessPath->setText(platform().programFolder);
        selectDrive(volumeOf(platform().programFolder));
        SetFolderListPath(platform().programFolder);
        fldAccessPath->setText(platform().programFolder);
        return;
    }
    selectDrive(volumeOf(DBFolder));
    SetFolderListPath(DBFolder);
    // Written once more because SetFolderListPath leaves the path without trailing slashes in the
    // field.
    fldAccessPath->setText(DBFolder);
}

// The text is for display, such as "/media/usb  [BACKUP]"; the bare mount point is kept as item
// data, and the lookups in volumeOf and selectDrive rely on that. Without a mount table the list
// stays empty.
void frmAccessSettings::fillDrives() {
    dlbDrive->clear();
    if (MountTable* m = platform().mounts.get())
        for (const Volume& v : m->volumes())
            dlbDrive->addItem(v.name.isEmpty() || v.name == v.mountPoint
                                  ? v.mountPoint
                                  : v.mountPoint + QStringLiteral("  [") + v.name + QLatin1Char(']'),
                              v.mountPoint);
}

// Picks the longest listed mount point that holds the path. For "/mnt/data/db" with "/", "/mnt"
// and "/mnt/data" listed, lengths 1, 4 and 9 make it "/mnt/data"; "/mnt/database" falls to "/mnt",
// since the comparison includes the slash. Empty when no entry holds the path.
QString frmAccessSettings::volumeOf(const QString& path) const {
    const QString p = ResolvedPath(path);
    QString best;
    for (int i = 0; i < dlbDrive->count(); ++i) {
        const QString m = dlbDrive->itemData(i).toString();
        const bool holds = m == QLatin1String("/") || p == m || p.startsWith(m + QLatin1Char('/'));
        if (holds && m.size() > best.size())
            best = m;
    }
    return best;
}

void frmAccessSettings::selectDrive(const QString& mountPoint) {
    const int i = dlbDrive->findData(mountPoint);
    if (i >= 0)
        dlbDrive->setCurrentIndex(i);
}

void frmAccessSettings::SetFolderListPath(const QString& path) {
    QString p = path;
    // The form without a final slash is what the comparisons with loaded folders expect; the
    // length test keeps "/" itself.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    folderListPath_ = p;
    const QString drive = volumeOf(p);
    if (!drive.isEmpty())
        dlbFolders->setRootIndex(folders_->index(drive));
    showFolderListPath();
    // Called directly because showFolderListPath blocks the signal that would otherwise update the
    // path field.
    dlbFolders_Change();
}

void frmAccessSettings::showFolderListPath() {
    const QModelIndex index = folders_->index(folderListPath_);
    // Not known to the model yet; the directoryLoaded handler tries again when a folder on the way
    // has been read.
    if (!index.isValid())
        return;
    // Otherwise a folder that finishes loading in the background would overwrite a path the user
    // has typed meanwhile.
    QSignalBlocker block(dlbFolders->selectionModel());
    dlbFolders->setCurrentIndex(index);
    dlbFolders->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void frmAccessSettings::dlbFolders_Change() {
    Trace t(QStringLiteral("FAS:3"));
    t.run([&] { fldAccessPath->setText(folderListPath_); });
}

void frmAccessSettings::dlbDrive_Change() {
    Trace t(QStringLiteral("FAS:2"));
    bool failed = false;
    const QString drive = dlbDrive->currentData().toString();
    t.run([&] {
        // Choosing the drive that already holds the current folder keeps that folder instead of
        // jumping to the drive's root.
        if (volumeOf(folderListPath_) == drive)
            return;
        // Stays true when there is no mount table or the drive is no longer in it; the folder
        // tests below then decide.
        bool ready = true;
        if (MountTable* m = platform().mounts.get())
            for (const Volume& v : m->volumes())
                if (v.mountPoint == drive)
                    ready = v.ready;
        // A volume that is not ready cannot be listed (device unavailable).
        if (!ready || !QFileInfo(drive).isDir() || !QFileInfo(drive).isReadable()) {
            failed = true;
            return;
        }
        SetFolderListPath(drive);
    });
    if (failed) {
        // Before any drive was accepted, the one holding the folder list's folder is the last good one.
        const QString back = LastGoodDrive.isEmpty() ? volumeOf(folderListPath_) : LastGoodDrive;
        selectDrive(back);
    } else {
        LastGoodDrive = drive;
    }
}

void frmAccessSettings::cmdBrowse_Click() {
    const QString chosen = BrowseForFolder(this, QStringLiteral("Select Database Location"), fldAccessPath->text());
    if (!chosen.isEmpty())
        fldAccessPath->setText(chosen);
}

void frmAccessSettings::cmdApply_Click() {
    // The move's waits let events through; a second press must not start a second move.
    if (applying_)
        return;
    applying_ = true;
    // Whichever way the command ends, the screen takes commands again (if it is still there).
    struct Done {
        // Null once the screen is deleted. As a destructor does the reset, it also happens when
        // apply() throws.
        QPointer<frmAccessSettings> screen;
        ~Done() {
            if (screen)
                screen->applying_ = false;
        }
    } done{this};
    apply();
}

// The screen only names the folder; the move does the rest, and may outlive the screen (the program closing).
void frmAccessSettings::apply() {
    // The move runs from locals on the stack, not from members, so it can finish after the screen
    // is deleted; self tells afterwards whether the members still exist.
    QPointer<frmAccessSettings> self(this);
    OldDBFolder = DBFolder;
    ConsoleLocationPort port(this);
    LocationChange change(port);
    change.run(fldAccessPath->text());
    if (self && !self->isUnloaded())
        SourceIsShared = change.sourceIsShared();
}

} // namespace tv
