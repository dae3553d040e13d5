/*
 * Runs the database location screen and the move behind it. The path field is the one input the
 * move reads: the folder tree, the drive list and the browse dialog write into it, and formLoad
 * fills it from the stored DBPath. Applying it stops the service, creates or joins a database in
 * the new folder, copies data on request, commits, stores the new path and only then lets go of
 * the old database. DBFolder, MainConnection and StatConnection are shared with the rest of the
 * program, so the order of those steps decides which database everything else uses.
 */
#include "database/frmAccessSettings.h"

#include "core/Database.h"
#include "core/DatabaseTables.h"
#include "core/PublicDec.h"
#include "core/ReusableCode.h"
#include "core/Schema.h"
#include "core/ServiceControl.h"
#include "core/StartUpSettings.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "core/clsReg.h"
#include "database/LocationPath.h"
#include "database/Migration.h"
#include "database/frmMigrateDatabase.h"
#include "platform/MountTable.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "windows/StartupPictures.h"
#include "startup/frmMainMenu.h"
#include "windows/ReusableCode.h"
#include "windows/frmWaiting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <cerrno>
#include <optional>
#include <sys/stat.h>

namespace tv {

TV_REGISTER_FORM(frmAccessSettings);

// Empty until something assigns it, and calling an empty std::function throws. Steps are therefore
// announced through Passed, which tests it first.
std::function<void(const char*)> frmAccessSettings::MoveStepHook;

namespace {

void Passed(const char* step) {
    if (frmAccessSettings::MoveStepHook)
        frmAccessSettings::MoveStepHook(step);
}

const QString kTitle = QStringLiteral("Tallyvane");
const QString kCrLf = QStringLiteral("\r\n");
const QString kDBPath = QStringLiteral("DBPath");

// The pointer is tested before the connection, so this is false both when no connection was ever
// made and when one exists but is closed.
bool MainOpen() {
    return MainConnection && MainConnection->isOpen();
}

// The window is shown without blocking, so the caller carries on at once. Callers in apply follow
// it with a short Pause, and unload the window when the work is done.
void ShowWaiting(const QString& caption) {
    frmWaiting& w = Forms::get<frmWaiting>();
    w.lblInfo->setText(caption);
    w.show();
}

void ChangeMainMenus() {
    if (Forms::isLoaded<frmMainMenu>())
        Forms::get<frmMainMenu>().ChangeMenuItemsState();
}

// Returns the stored text as it is. formLoad passes it through DatabaseFolder to get a usable
// folder, while apply needs the raw text so that it can write exactly the same value back as a
// test.
QString ReadDBPath() {
    clsReg reg;
    RegKey key = 0;
    reg.OpenCreateRegistryKey(HKEY_LOCAL_MACHINE, kSettingsKey, key);
    const QString value = reg.QueryRegStringValue(key, kDBPath);
    reg.CloseRegKey(key);
    return value;
}

// Writes DBPath and reads it back: the store may refuse the write.
bool StoreDBPath(const QString& value) {
    clsReg reg;
    RegKey key = 0;
    reg.OpenCreateRegistryKey(HKEY_LOCAL_MACHINE, kSettingsKey, key);
    // The handle started as 0, so it is still 0 when the key could not be opened, and there is
    // nothing to close.
    if (!key)
        return false;
    // The value is read back only after the write reported success, and it has to match in full. A
    // store that accepts the call but keeps something else counts as a refusal.
    const bool stored =
        reg.SetValueEx(key, kDBPath, REG_SZ, value) == REG_OK && reg.QueryRegStringValue(key, kDBPath) == value;
    reg.CloseRegKey(key);
    return stored;
}

// The cast gives null when the settings are not kept in files, or when there is no store at all.
// The message then names the settings in general words instead of a file.
QString MachineSettingsFile() {
    if (auto* f = dynamic_cast<FileSettingsStore*>(platform().settings.get()))
        return f->fileOf(RegRoot::LocalMachine);
    return QStringLiteral("the machine settings");
}

void ShowNotStored() {
    prompts().message(Translate(987, QStringLiteral("Tallyvane cannot store the database location in its machine "
                                                    "settings (%1), so the location is unchanged."))
                          .arg(MachineSettingsFile()),
                      Buttons::Ok, Icon::Exclamation, kTitle);
}

// Call this once the new folder has been cleaned up, because the text promises that nothing was
// changed. Each arg() fills its own sentence before the parts are joined, so a "%1" inside the
// reason is left alone.
void ShowMoveFailed(const QString& target, const QString& reason, const QString& kept) {
    prompts().message(Translate(988, QStringLiteral("The database could not be moved to %1:")).arg(target) + kCrLf +
                          kCrLf + reason + kCrLf + kCrLf +
                          Translate(990, QStringLiteral("Nothing was changed: Tallyvane and its service go on with "
                                                        "the database in %1."))
                              .arg(kept),
                      Buttons::Ok, Icon::Exclamation, kTitle);
}

// The files a move made in the new folder, taken away again when the move does not complete.
struct MadeFiles {
    // Full paths of the files this move copied itself. A file that was in the folder before is
    // never listed, which is what keeps remove() from deleting somebody's existing database.
    QStringList files;

    // Copies the program folder's template unless the folder holds the database already. A missing template is
    // passed over: opening the new database reports it.
    void copyTemplate(Trace& t, const QString& templateName, const QString& folder, const QString& name) {
        // Leaves before anything is added to the list, so an existing file is neither overwritten
        // nor removed later.
        if (FolderHoldsFile(folder, name))
            return;
        const QString from = platform().programFolder + templateName;
        if (!QFileInfo::exists(from))
            return;
        // The name is joined on directly, so the folder has to end with a slash: "/srv/db/" and
        // "plog.mdb" give "/srv/db/plog.mdb". The program folder above follows the same rule.
        const QString to = folder + name;
        t.run([&] {
            // The throw ends the step before the path is added to the list. It stops at the Trace
            // step, so the caller goes on and learns of the trouble when the database is opened.
            if (!CopyDatabaseTemplate(from, to))
                throw db::Error(75, QStringLiteral("Path/File access error: %1").arg(to));
            files << to;
        });
    }
    void copyTemplates(Trace& t, const QString& folder) {
        copyTemplate(t, QStringLiteral("tplog.mdb"), folder, QStringLiteral("plog.mdb"));
        // A stat.mdb that is there already is kept.
        copyTemplate(t, QStringLiteral("tstat.mdb"), folder, QStringLiteral("stat.mdb"));
    }
    // Deletes each copy along with the lock file beside it: for "/srv/db/plog.mdb" that is also
    // "/srv/db/plog.ldb". The session must be closed first, as apply does. Clearing the list makes
    // a second call do nothing.
    void remove() {
        for (const QString& f : files) {
            QFile::remove(f);
            const QFileInfo fi(f);
            QFile::remove(fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".ldb"));
        }
        files.clear();
    }
};

// The new folder's stat.mdb must open as a database too.
void CheckStatDatabase(const QString& folder) {
    // A connection of its own, so that StatConnection stays on the old folder while the new one is
    // still on trial. A failure to open is thrown to the caller, which treats it as a failed move.
    db::Connection c;
    const QString name = FileNameInFolder(folder, QStringLiteral("stat.mdb"));
    c.open(folder + (name.isEmpty() ? QStringLiteral("stat.mdb") : name), db::Mode::Unset);
    c.close();
}

// The answers of the migration dialog. It is possible to have requested set with both boxes off:
// the templates are then still copied into a new folder, but the copy step returns at once.
struct MigrationChoice {
    bool requested = false;
    bool data = false;
    bool settings = false;
};

// ShowModal returns when the dialog is finished, so the values have to be read after it. The
// braces fill MigrationChoice by position: requested, data, settings.
MigrationChoice AskMigration() {
    frmMigrateDatabase& d = Forms::get<frmMigrateDatabase>();
    d.ShowModal();
    // The dialog stays loaded; a later showing keeps the boxes as they are now.
    return {d.MigrateRequested, d.cboxData->isChecked(), d.cboxSettings->isChecked()};
}

// Builds one line from the description, the step's tag and the error number. Error 75 in step
// "FAS:1" ends in "ErrorCode:FAS:1:N75". Without an event log nothing is written, and the user
// still gets the message box.
void LogFailure(const QString& tag, const db::Error& e) {
    if (EventLog* log = platform().eventLog.get())
        log->write(EventType::Error, e.description + QStringLiteral("       ErrorCode:") + tag + QStringLiteral(":N") +
                                         QString::number(e.number));
}

} // namespace

// Creates the controls, lays them out and connects their signals. No path is read here; formLoad
// does that. The controls are children of this widget, so Qt deletes them together with it.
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
    // Folders only, without the "." and ".." entries, because a location is always a folder.
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    folders_->setRootPath(QStringLiteral("/"));
    // setModel gives the view a new selection model, so the currentChanged connection further down
    // has to be made after this line.
    dlbFolders->setModel(folders_);
    // Starts at 1 to keep column 0, the folder name, and hides the others.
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

    // The tree is the one item in this column with a stretch factor, so it takes the extra height
    // when the window grows.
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
    // activated is sent when the user picks an entry, not when code calls setCurrentIndex.
    // selectDrive can therefore set the box without starting dlbDrive_Change again.
    connect(dlbDrive, &QComboBox::activated, this, [this] {
        Trace t(QStringLiteral("FAS:2"));
        t.run([&] { dlbDrive_Change(); });
    });
    // The folders are read in the background: the list shows the current folder once its parent has been read.
    connect(folders_, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        Trace t(QStringLiteral("FAS:3"));
        t.run([&] {
            // True when the folder just read is the wanted one or lies above it. For "/home/data",
            // "/home" matches but "/ho" does not, because of the added slash. The root needs its
            // own test, since "/" plus a slash would be "//", which matches nothing.
            if (folderListPath_ == loaded || folderListPath_.startsWith(loaded + QLatin1Char('/')) ||
                (loaded == QLatin1String("/") && folderListPath_.startsWith(loaded)))
                showFolderListPath();
        });
    });
    connect(dlbFolders->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                Trace t(QStringLiteral("FAS:3"));
                t.run([&] {
                    // The current index becomes invalid when the tree has no current entry; the
                    // last chosen folder is then kept.
                    if (!current.isValid())
                        return;
                    folderListPath_ = folders_->filePath(current);
                    dlbFolders_Change();
                });
            });
}

// Loads the stored location and shows it in all three places: field, drive list and tree. When the
// folder is gone, the program folder is offered instead, but DBFolder keeps the stored value, so
// apply still knows which location is in use.
void frmAccessSettings::formLoad() {
    Trace t(QStringLiteral("FAS:4"));
    t.run([&] { SetupForm(*this, 0); });
    t.run([&] { DBFolder = DatabaseFolder(ReadDBPath()); });
    fldAccessPath->setText(DBFolder);
    // Has to come before volumeOf and selectDrive, which look things up in the filled list.
    fillDrives();

    struct stat st {};
    // An empty folder skips stat. The test below checks for that too, because errno says something
    // about this folder only if stat was really called.
    const bool there = !DBFolder.isEmpty() && ::stat(QFile::encodeName(DBFolder).constData(), &st) == 0;
    // ENOENT and ENOTDIR mean that the path does not exist, which leads to the message below.
    // Other errors, such as a failing device or denied access, leave the stored path in the field
    // without a message.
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
        fldAccessPath->setText(platform().programFolder);
        selectDrive(volumeOf(platform().programFolder));
        SetFolderListPath(platform().programFolder);
        // Set again because SetFolderListPath has just overwritten the field with the folder
        // without its trailing slash. The same holds for DBFolder at the end of this method.
        fldAccessPath->setText(platform().programFolder);
        return;
    }
    selectDrive(volumeOf(DBFolder));
    SetFolderListPath(DBFolder);
    fldAccessPath->setText(DBFolder);
}

// The visible text may carry the volume's name, as in "/mnt/data  [Data]", but the item's data is
// the bare mount point. volumeOf, selectDrive and dlbDrive_Change work with the data, never with
// the text.
void frmAccessSettings::fillDrives() {
    dlbDrive->clear();
    if (MountTable* m = platform().mounts.get())
        for (const Volume& v : m->volumes())
            dlbDrive->addItem(v.name.isEmpty() || v.name == v.mountPoint
                                  ? v.mountPoint
                                  : v.mountPoint + QStringLiteral("  [") + v.name + QLatin1Char(']'),
                              v.mountPoint);
}

// Finds the listed volume that holds a path by taking the longest matching mount point. With "/"
// and "/mnt/data" in the list, "/mnt/data/db" matches both and gives "/mnt/data", while
// "/mnt/database" matches only "/". The result is empty when no listed volume matches.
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

// A mount point that is not in the list leaves the current choice as it is.
void frmAccessSettings::selectDrive(const QString& mountPoint) {
    const int i = dlbDrive->findData(mountPoint);
    if (i >= 0)
        dlbDrive->setCurrentIndex(i);
}

// Makes a folder the current one: the tree is rooted at its volume, the folder is selected, and
// the path field follows through dlbFolders_Change. The drive box is not touched, so callers that
// need it changed call selectDrive themselves.
void frmAccessSettings::SetFolderListPath(const QString& path) {
    QString p = path;
    // Trims trailing slashes, "/srv/db//" becoming "/srv/db", so that the path can be compared
    // with those the model reports. The size test keeps "/" from becoming empty.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    folderListPath_ = p;
    const QString drive = volumeOf(p);
    if (!drive.isEmpty())
        dlbFolders->setRootIndex(folders_->index(drive));
    showFolderListPath();
    dlbFolders_Change();
}

void frmAccessSettings::showFolderListPath() {
    const QModelIndex index = folders_->index(folderListPath_);
    if (!index.isValid())
        return;
    // Without the blocker, setCurrentIndex would send currentChanged, whose handler writes the
    // path field. This method also runs whenever a folder has been read in the background, so it
    // could wipe out what the user is typing.
    QSignalBlocker block(dlbFolders->selectionModel());
    dlbFolders->setCurrentIndex(index);
    dlbFolders->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void frmAccessSettings::dlbFolders_Change() {
    Trace t(QStringLiteral("FAS:3"));
    t.run([&] { fldAccessPath->setText(folderListPath_); });
}

// Moves the tree to the chosen volume, or puts the box back to the last good one when that volume
// cannot be listed. The outcome is kept in a variable outside the step, because the step's own
// return only leaves the lambda.
void frmAccessSettings::dlbDrive_Change() {
    Trace t(QStringLiteral("FAS:2"));
    bool failed = false;
    const QString drive = dlbDrive->currentData().toString();
    t.run([&] {
        // The tree is already on this volume. Its current folder is kept instead of jumping to the
        // volume's top, and the choice still counts as good.
        if (volumeOf(folderListPath_) == drive)
            return;
        // Starts as true, so a volume that is no longer reported by the mount table is judged by
        // the directory tests alone.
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
    // An empty answer means that no folder was chosen, and the typed path stays. Only the field
    // changes here; the tree and the drive box are left where they were.
    if (!chosen.isEmpty())
        fldAccessPath->setText(chosen);
}

void frmAccessSettings::cmdApply_Click() {
    // The waits below let events through; a second press must not start a second move.
    if (applying_)
        return;
    applying_ = true;
    // Whichever way the command ends, the screen takes commands again (if it is still there).
    struct Done {
        // Turns null by itself when the widget is destroyed, so the destructor never writes to a
        // screen that is gone. Being a destructor, it also runs when apply throws.
        QPointer<frmAccessSettings> screen;
        ~Done() {
            if (screen)
                screen->applying_ = false;
        }
    } done{this};
    apply();
}

// Carries out the move in the lettered steps below. Up to the trial write of DBPath a return needs
// no undoing. Once the service is stopped, an exit has to go through keepOld, or through the end
// of the method, to get it running again; the upgrade of an older format is the exception, as it
// ends the program. Errors of copying, opening and committing are collected in failure rather than
// thrown, so that one place can undo them.
void frmAccessSettings::apply() {
    // The screen may be unloaded while the command waits (the program closing); the move still ends properly,
    // and only touches the screen while it is there.
    QPointer<frmAccessSettings> self(this);
    // Fetch the screen anew at each use instead of keeping the pointer, because it can go away
    // during any wait.
    auto screen = [self]() -> frmAccessSettings* { return self && !self->isUnloaded() ? self.data() : nullptr; };
    auto enableScreen = [&](bool on) {
        if (frmAccessSettings* s = screen())
            s->setEnabled(on);
    };
    Trace t(QStringLiteral("FAS:1"));

    // A. The location.
    const QString oldFolder = DBFolder;
    // The old folder is kept in a local copy because DBFolder is switched near the end, while the
    // old path is still needed for the copy request and the messages.
    OldDBFolder = oldFolder;
    const LocationPathResult checked = CheckLocationPath({fldAccessPath->text(), DBFolder, [self](const QString& p) {
                                                              if (self)
                                                                  self->fldAccessPath->setText(p);
                                                          }});
    if (checked.outcome != LocationPathResult::Outcome::Proceed)
        return;
    const QString path = checked.folder;
    const QString newPlog = path + QStringLiteral("plog.mdb");
    const QString oldPlog = oldFolder + QStringLiteral("plog.mdb");

    // The new location has to be storable; that is known before the service is touched.
    const QString storedBefore = ReadDBPath();
    // Writes back the value just read. This changes nothing, but proves that the store takes
    // writes while there is still nothing to undo.
    if (!StoreDBPath(storedBefore)) {
        ShowNotStored();
        return;
    }

    // B. Whether other servers share the old database.
    bool shared = false;
    if (MainOpen())
        t.run([&] {
            db::Recordset rs = MainConnection->query(QStringLiteral("Select count(*) from RegInfo"));
            // One row is this server alone, so a count of 1 gives false and 3 gives true. It also
            // stays false when the main database is not open or the query fails.
            shared = !rs.eof() && !rs.isNull(0) && rs.getInt64(0) > 1;
        });
    if (frmAccessSettings* s = screen())
        s->SourceIsShared = shared;

    // C. The service lets go of the databases and stops.
    MainWindowDisabled mainDisabled;
    // Each action is a step of its own, so an error in one does not skip the rest. The services
    // are first asked to stop and then the service itself is stopped; restart below goes the other
    // way round.
    t.run([&] { ShowWaiting(QStringLiteral("Stopping Service Database Activity")); });
    enableScreen(false);
    Pause(0.2f);
    t.run([&] { RequestServicesStop(MachineName); });
    t.run([&] { StopBackendService(kMonitorServiceName); });
    t.run([&] { Forms::unload<frmWaiting>(); });
    bool mainClosed = false;
    if (MainOpen())
        t.run([&] {
            MainConnection->close();
            // Set only after close has succeeded, so keepOld does not reopen a connection that was
            // never open or is still open.
            mainClosed = true;
        });

    // G. The service again, on whichever database is now in use.
    auto restart = [&] {
        t.run([&] { ShowWaiting(QStringLiteral("Starting Database connections")); });
        Pause(0.2f);
        t.run([&] { StartBackendService(kMonitorServiceName); });
        t.run([&] { RequestServicesStart(MachineName); });
        t.run([&] { Forms::unload<frmWaiting>(); });
        enableScreen(true);
    };
    // H. The old database again, when this command closed it.
    auto keepOld = [&] {
        if (mainClosed) {
            t.run([] { OpenDatabase(); });
            t.run([] { ChangeMainMenus(); });
        }
        restart();
    };

    // D and E. A new database, or the one the folder holds.
    MigrationSession session(newPlog);
    MadeFiles made;
    // One of created and joined is set before the checks in F, and it decides how the console is
    // set up at the end. settingsIntoExisting only controls a notice about merged settings.
    bool created = false, joined = false, settingsIntoExisting = false;
    // Once this holds an error, the opening, the commit and the storing below are all skipped, and
    // the undo branch runs.
    std::optional<db::Error> failure;
    QString failedTag = t.tag();
    // Does not use t.run, because apply has to know that the copy failed in order to undo the
    // move. db::Error is caught first so that its number is kept; other exceptions are recorded as
    // number 5.
    auto copy = [&](const MigrationChoice& choice) {
        if (!choice.data && !choice.settings)
            return;
        MigrationRequest request;
        request.oldFile = oldPlog;
        request.machineName = MachineName;
        request.sourceIsShared = shared;
        request.copyJobs = choice.data;
        request.copySettings = choice.settings;
        try {
            session.copy(request);
        } catch (const db::Error& e) {
            failure = e;
            failedTag = session.failedTag();
        } catch (const std::exception& e) {
            failure = db::Error(5, QString::fromUtf8(e.what()));
            failedTag = session.failedTag();
        }
    };
    auto migrating = [&] {
        t.run([&] { ShowWaiting(QStringLiteral("Migrating Database...")); });
        enableScreen(false);
        Pause(0.2f);
    };

    if (!FolderHoldsFile(path, QStringLiteral("plog.mdb"))) {
        // The old database could not be connected, so there is nothing to migrate from and the
        // question is not asked.
        if (DBConnectFailed) {
            made.copyTemplates(t, path);
        } else {
            const MigrationChoice choice = AskMigration();
            if (choice.requested) {
                migrating();
                // The templates come first because the copy needs a plog.mdb in the new folder to
                // write into.
                made.copyTemplates(t, path);
                Passed("templates");
                copy(choice);
                Passed("copied");
                t.run([&] { Forms::unload<frmWaiting>(); });
            } else {
                made.copyTemplates(t, path);
            }
        }
        created = true;
    } else {
        if (IsOlderDatabaseFormat(newPlog)) {
            const Answer a = prompts().message(
                Translate(184, QStringLiteral("The database location you have selected contains an older database "
                                              "format.")) +
                    kCrLf + kCrLf +
                    Translate(185, QStringLiteral("If this database is for the server you are currently using and you "
                                                  "wish to upgrade this database, please press 'Yes', and the "
                                                  "database location will be changed.")) +
                    kCrLf + kCrLf +
                    Translate(186, QStringLiteral("If this database is for another TallyvaneServer please press 'No', "
                                                  "and upgrade the copy of Tallyvane from the Local Server.")),
                Buttons::YesNo, Icon::None, kTitle);
            // Nothing has been written to the new folder or to DBPath yet, so going back only
            // means reopening the old database and starting the service.
            if (a != Answer::Yes) {
                keepOld();
                return;
            }
            // An older database is not opened or copied into here. Only the path is stored, and
            // the next start does the upgrade. The service stays stopped in this case, and the
            // message asks the user to start it again.
            if (!StoreDBPath(path)) {
                ShowNotStored();
                keepOld();
                return;
            }
            prompts().message(
                Translate(187, QStringLiteral("The database location has been changed, and the upgrade process will "
                                              "begin the next time Tallyvane is started.")) +
                    kCrLf + kCrLf +
                    Translate(188, QStringLiteral("Please click OK and then go to Start -> Program Files -> Tallyvane "
                                                  "to restart Tallyvane.  You must also restart the Tallyvane "
                                                  "Service.  This process will upgrade the previous database but will "
                                                  "not migrate old data.  You must perform another Migration between "
                                                  "the two updated databases to successfully merge the data.")),
                Buttons::Ok, Icon::Information, kTitle);
            platform().programEnd->end(0);
            return;
        }
        // The service is already stopped when this is asked, so a refusal has to go through
        // keepOld as well.
        if (AskJoinServers(newPlog) == Answer::No) {
            keepOld();
            return;
        }
        if (!DBConnectFailed) {
            const MigrationChoice choice = AskMigration();
            if (choice.requested) {
                migrating();
                copy(choice);
                Passed("copied");
                settingsIntoExisting = choice.settings;
                t.run([&] { Forms::unload<frmWaiting>(); });
            }
        }
        joined = true;
    }

    // F. The new database has to open and take the copies before the new location is stored; until the copies
    // are committed, giving up leaves both databases as they were.
    if (!failure) {
        try {
            session.open();
            // This matters when joining a folder that holds plog.mdb but no stat.mdb. In a new
            // folder the file was copied earlier, and the call then returns at once. A copy made
            // here is listed in made and goes away with the others if the move fails.
            made.copyTemplate(t, QStringLiteral("tstat.mdb"), path, QStringLiteral("stat.mdb"));
            CheckStatDatabase(path);
        } catch (const db::Error& e) {
            failure = e;
            failedTag = t.tag();
        }
    }
    // The copies are committed before the new location is stored: a move cut off between the two leaves the old
    // location in use with everything it had, never a new one that has not got it all.
    if (!failure) {
        try {
            session.commit();
        } catch (const db::Error& e) {
            failure = e;
            failedTag = session.failedTag();
        }
    }
    if (!failure)
        Passed("committed");
    // The path is written only when nothing has failed. The two results are kept apart because a
    // store that refuses the write gets a message of its own.
    const bool stored = !failure && StoreDBPath(path);
    if (failure || !stored) {
        // The order matters: the copies are undone while the session is open, the session then
        // closes its files, and only after that are the files this move made deleted.
        session.rollback();
        session.close();
        made.remove();
        if (failure) {
            LogFailure(failedTag, *failure);
            ShowMoveFailed(path, failure->description, oldFolder);
        } else {
            ShowNotStored();
        }
        keepOld();
        return;
    }
    Passed("stored");
    // Both lists are taken before the session is closed, but shown only after the console runs on
    // the new database.
    const QStringList skipped = session.skippedReports();
    const QStringList missing = session.missingTables();
    session.close();

    // This server is taken out of the old database only now that the new location is stored. Done
    // earlier, a failed move would return to a database that no longer knows this server.
    if (!DBConnectFailed)
        RemoveServerFromOldDatabase(oldPlog, MachineName);
    Passed("released");
    // The switch itself. ResetServicesTable reads DBFolder to find the new stat.mdb, so this has
    // to come first, and keepOld can no longer be used after it.
    DBFolder = path;
    ResetServicesTable(!DBConnectFailed);
    t.run([] { OpenDatabase(); });
    Passed("reopened");
    if (created) {
        // This window is not unloaded here; restart at the end shows it with a new caption and
        // then unloads it.
        t.run([&] { ShowWaiting(QStringLiteral("Creating Database...")); });
        Pause(0.2f);
    }
    if (created)
        ReinitializeAfterLocationChange(true);
    if (joined)
        ReinitializeAfterLocationChange(false);
    if (!missing.isEmpty())
        prompts().message(MissingTablesText(missing), Buttons::Ok, Icon::Information, kTitle);
    for (const QString& report : skipped)
        prompts().message(Translate(989, QStringLiteral("The memorized report \"%1\" was not carried over: a table "
                                                        "cannot be named after a report whose name holds \"[\" or "
                                                        "\"]\"."))
                              .arg(report),
                          Buttons::Ok, Icon::Exclamation, kTitle);
    if (settingsIntoExisting)
        prompts().message(QStringLiteral("Since you are migrating into a previously created Tallyvane database, you "
                                         "should check over your PrintCost and Win9x Approximations.") +
                              kCrLf + kCrLf +
                              QStringLiteral("If duplicate printer names exist in the source and destination "
                                             "databases, then the destination database Printer settings will "
                                             "prevail."),
                          Buttons::Ok, Icon::None, QStringLiteral("Migrating into existing database"));
    if (MainOpen())
        t.run([] { CreateDatabaseTables(*MainConnection, false); });
    enableScreen(true);
    t.run([] { ChangeMainMenus(); });
    // The same lambda that ends a move given up, but DBFolder now names the new folder, so the
    // service comes back on the new database.
    restart();
    Passed("done");
}

// Moves StatConnection from the old stat.mdb to the one in DBFolder and makes sure this server has
// a row there. The caller sets DBFolder first, and the flags are cleared while the connection
// still points at the old file.
void frmAccessSettings::ResetServicesTable(bool clearOld) {
    Trace t(QStringLiteral("FAS:11"));
    if (clearOld && StatConnection && StatConnection->isOpen())
        t.run([] {
            // There is no where clause, so the flags are cleared for every server listed in the
            // old file, not just this one.
            StatConnection->execute(
                QStringLiteral("Update Services set StopAck=0, StopPending=0, StartAck=0, StartPending=0"));
        });
    // The connection always follows the database folder, wherever it was open before.
    if (StatConnection && StatConnection->isOpen())
        t.run([] { StatConnection->close(); });
    // An existing connection object is closed and reused rather than replaced, so other holders of
    // the shared pointer follow to the new file.
    if (!StatConnection)
        StatConnection = std::make_shared<db::Connection>();
    t.run([] {
        const QString name = FileNameInFolder(DBFolder, QStringLiteral("stat.mdb"));
        StatConnection->open(DBFolder + (name.isEmpty() ? QStringLiteral("stat.mdb") : name), db::Mode::Unset);
    });
    // An error while opening ends inside the step above, so this test is how the failure is
    // noticed here.
    if (!StatConnection->isOpen())
        return;
    // The search and the insert use the same shortened key. With a 120-character name both work
    // with the first 99 characters, so the row is found again next time instead of being added
    // twice.
    const QString key = MachineName.left(99);
    auto insertRow = [&] {
        db::Command c(*StatConnection, QStringLiteral("Insert into Services (MName, StartPending, StartAck, "
                                                      "StopPending, StopAck) Values (?, 1, 0, 0, 0)"));
        c.bind(0, key);
        c.execute();
    };
    if (!StatTableExists(QStringLiteral("Services"), StatConnection.get())) {
        // The template's statement: the service reads every one of its columns.
        if (t.run([] { StatConnection->execute(schema::TableDDL(QStringLiteral("Services"))); }))
            t.run(insertRow);
        return;
    }
    // Starts as true so that a failed query does not lead to an insert. A row is added only when
    // the query ran and returned nothing.
    bool found = true;
    if (t.run([&] {
            db::Command c(*StatConnection, QStringLiteral("Select * from Services where MName = ?"));
            c.bind(0, key);
            found = !c.query().eof();
        }) &&
        !found)
        t.run(insertRow);
}

bool frmAccessSettings::StatTableExists(const QString& tableName, db::Connection* connection) {
    return TableExistsOn(tableName, connection, QStringLiteral("FAS:12"));
}

// Sets up the console on the database MainConnection now has open, so apply calls it after
// OpenDatabase. The steps are independent, and those for the main window are passed over when it
// is not loaded.
void frmAccessSettings::ReinitializeAfterLocationChange(bool newDatabase) {
    Trace t(QStringLiteral("FAS:7"));
    DefaultBytesPerPage = 65748;
    t.run([] { CreateDatabaseTables(db::require(MainConnection), false); });
    t.run([] { LoadStartUpSettings(); });
    frmMainMenu* main = Forms::isLoaded<frmMainMenu>() ? &Forms::get<frmMainMenu>() : nullptr;
    if (newDatabase && main)
        main->mnuResyncGroups->setChecked(false);
    t.run([&] {
        // Set before the test for the main window, so the toolbar counts as shown even when that
        // window is not loaded. The return below leaves only this step.
        ShowToolbar = true;
        if (!main)
            return;
        main->mnuToolbar->setChecked(true);
        main->Toolbar1->setVisible(true);
        // The minimized, maximized and full-screen states are cleared first, so that the new
        // height applies to a normal window. The width is kept.
        main->setWindowState(main->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
        main->resize(main->width(), twipsToPixels(7875));
    });
    t.run([] {
        clsReg reg;
        RegKey key = 0;
        // The toolbar choice is stored for the current user, unlike DBPath, which is kept for the
        // whole machine.
        reg.OpenCreateRegistryKey(HKEY_CURRENT_USER, kSettingsKey, key);
        reg.UpdateRegStringValue(key, QStringLiteral("ToolBar"), QStringLiteral("1"));
        reg.CloseRegKey(key);
    });
}

} // namespace tv
