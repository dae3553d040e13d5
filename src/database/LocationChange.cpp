/*
 * Moves the console and its service from one database folder to another. run() checks that the
 * location is usable and storable, stops the service, closes the main connection and then makes or
 * joins the database in the new folder through a MigrationSession. Storing DBPath is the turning
 * point: a failure before it rolls the session back, removes the copied templates and reopens the
 * old database, while after it the move only goes forward to the new folder. An older-format
 * database is the exception: its path is stored and the program ends. MainConnection,
 * StatConnection and DBFolder are shared with the rest of the console, and run() repoints them for
 * all of it.
 */
#include "database/LocationChange.h"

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
#include "platform/Paths.h"
#include "platform/Platform.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

namespace tv {

std::function<void(const char*)> LocationChange::MoveStepHook;

namespace {

// Tests the hook first, as calling an empty std::function throws.
void Passed(const char* step) {
    if (LocationChange::MoveStepHook)
        LocationChange::MoveStepHook(step);
}

const QString kTitle = QStringLiteral("Tallyvane");
const QString kCrLf = QStringLiteral("\r\n");
const QString kDBPath = QStringLiteral("DBPath");

// A null MainConnection counts as closed, so callers need no null test of their own.
bool MainOpen() {
    return MainConnection && MainConnection->isOpen();
}

// Writes DBPath and reads it back: the store may refuse the write.
bool StoreDBPath(const QString& value) {
    clsReg reg;
    RegKey key = 0;
    reg.OpenCreateRegistryKey(HKEY_LOCAL_MACHINE, kSettingsKey, key);
    if (!key)
        return false;
    // The value is read back only after the write reports REG_OK. The result is held in a variable
    // so that the key is closed on either outcome.
    const bool stored =
        reg.SetValueEx(key, kDBPath, REG_SZ, value) == REG_OK && reg.QueryRegStringValue(key, kDBPath) == value;
    reg.CloseRegKey(key);
    return stored;
}

// Fills the brackets of the message in ShowNotStored(). Only a file-backed store has a file to
// name; for another kind the general words fit the same sentence.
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
    QStringList files;

    // Copies the program folder's template unless the folder holds the database already. A missing template is
    // passed over: opening the new database reports it.
    void copyTemplate(Trace& t, const QString& templateName, const QString& folder, const QString& name) {
        // A file that is there already is neither overwritten nor listed, so remove() cannot take
        // away a database this move did not make.
        if (FolderHoldsFile(folder, name))
            return;
        const QString from = platform().programFolder + templateName;
        if (!QFileInfo::exists(from))
            return;
        const QString to = folder + name;
        t.run([&] {
            // The throw leaves the step before the name is added, so files lists only copies that
            // succeeded.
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
    void remove() {
        // Takes the lock file of the same base name along, "plog.ldb" for "plog.mdb". The
        // databases have to be closed by then, which is why run() closes its session first.
        // Clearing the list makes a second call do nothing.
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
    db::Connection c;
    const QString name = FileNameInFolder(folder, QStringLiteral("stat.mdb"));
    // A failure to open leaves as db::Error, which run() catches as a reason to give up the move.
    // When FileNameInFolder() gives no name the plain one is tried, so the verdict is left to
    // open().
    c.open(folder + (name.isEmpty() ? QStringLiteral("stat.mdb") : name), db::Mode::Unset);
    c.close();
}

// The tag and number go at the end of the line: tag "FAS:1" with error 75 ends it in
// "ErrorCode:FAS:1:N75". Without an event log nothing is written.
void LogFailure(const QString& tag, const db::Error& e) {
    if (EventLog* log = platform().eventLog.get())
        log->write(EventType::Error, e.description + QStringLiteral("       ErrorCode:") + tag + QStringLiteral(":N") +
                                         QString::number(e.number));
}

bool StatTableExists(const QString& tableName, db::Connection* connection) {
    return TableExistsOn(tableName, connection, QStringLiteral("FAS:12"));
}

// Clears the handshake flags of the stat.mdb in use (when clearOld), then connects StatConnection to the stat.mdb
// of DBFolder with this server's Services row.
void ResetServicesTable(bool clearOld) {
    Trace t(QStringLiteral("FAS:11"));
    // Has to come before the close below: after it StatConnection leads to the new folder's
    // stat.mdb, and the flags in the one being left would stay set.
    if (clearOld && StatConnection && StatConnection->isOpen())
        t.run([] {
            StatConnection->execute(
                QStringLiteral("Update Services set StopAck=0, StopPending=0, StartAck=0, StartPending=0"));
        });
    // The connection always follows the database folder, wherever it was open before.
    if (StatConnection && StatConnection->isOpen())
        t.run([] { StatConnection->close(); });
    if (!StatConnection)
        StatConnection = std::make_shared<db::Connection>();
    t.run([] {
        const QString name = FileNameInFolder(DBFolder, QStringLiteral("stat.mdb"));
        StatConnection->open(DBFolder + (name.isEmpty() ? QStringLiteral("stat.mdb") : name), db::Mode::Unset);
    });
    if (!StatConnection->isOpen())
        return;
    // Cut once and used for both the lookup and the insert. A name of 120 characters is stored and
    // sought as its first 99; were the lookup to use the full name, the row would not be found and
    // another would be added.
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
    // Starts as true so that a query that fails counts as found: the row is inserted only after a
    // query that ran and returned nothing.
    bool found = true;
    if (t.run([&] {
            db::Command c(*StatConnection, QStringLiteral("Select * from Services where MName = ?"));
            c.bind(0, key);
            found = !c.query().eof();
        }) &&
        !found)
        t.run(insertRow);
}

} // namespace

void LocationChange::run(const QString& typed) {
    LocationPort& port = port_;
    auto enableScreen = [&](bool on) { port.enableScreen(on); };
    Trace t(QStringLiteral("FAS:1"));

    // A. The location.
    const QString oldFolder = DBFolder;
    // Kept before DBFolder changes, so oldFolder() goes on giving the folder the move started
    // from.
    oldFolder_ = oldFolder;
    sourceIsShared_ = false;
    const LocationPathResult checked =
        CheckLocationPath({typed, DBFolder, [&port](const QString& p) { port.showPath(p); }});
    if (checked.outcome != LocationPathResult::Outcome::Proceed)
        return;
    const QString path = checked.folder;
    // Folder and name are simply joined, so path and DBFolder have to end in "/": "/srv/db/" gives
    // "/srv/db/plog.mdb".
    const QString newPlog = path + QStringLiteral("plog.mdb");
    const QString oldPlog = oldFolder + QStringLiteral("plog.mdb");

    // The new location has to be storable; that is known before the service is touched.
    const QString storedBefore = ReadDBPath();
    // Writing the present value back leaves the location as it is but shows whether the store
    // takes a write and returns it. Nothing has been stopped or closed yet, so giving up here
    // needs no undoing.
    if (!StoreDBPath(storedBefore)) {
        ShowNotStored();
        return;
    }

    // B. Whether other servers share the old database.
    bool shared = false;
    // Asked now because the main connection is closed below. One row in RegInfo gives false, two
    // give true; a closed database or a failed query leaves false. The answer also goes into the
    // migration request.
    if (MainOpen())
        t.run([&] {
            db::Recordset rs = MainConnection->query(QStringLiteral("Select count(*) from RegInfo"));
            shared = !rs.eof() && !rs.isNull(0) && rs.getInt64(0) > 1;
        });
    sourceIsShared_ = shared;

    // C. The service lets go of the databases and stops.
    const std::shared_ptr<void> mainDisabled = port.holdMainWindow();
    t.run([&] { port.showWaiting(QStringLiteral("Stopping Service Database Activity")); });
    enableScreen(false);
    Pause(0.2f);
    // The request goes out first and the service is stopped after it; restart() takes the two in
    // the opposite order.
    t.run([&] { RequestServicesStop(MachineName); });
    t.run([&] { StopBackendService(kMonitorServiceName); });
    t.run([&] { port.hideWaiting(); });
    // Tells keepOld() whether there is a connection to bring back. If the main database was not
    // open before the move, giving up does not try to open it.
    bool mainClosed = false;
    if (MainOpen())
        t.run([&] {
            MainConnection->close();
            mainClosed = true;
        });

    // G. The service again, on whichever database is now in use.
    auto restart = [&] {
        t.run([&] { port.showWaiting(QStringLiteral("Starting Database connections")); });
        Pause(0.2f);
        t.run([&] { StartBackendService(kMonitorServiceName); });
        t.run([&] { RequestServicesStart(MachineName); });
        t.run([&] { port.hideWaiting(); });
        enableScreen(true);
    };
    // H. The old database again, when this command closed it.
    auto keepOld = [&] {
        if (mainClosed) {
            t.run([] { OpenDatabase(); });
            t.run([&] { port.changeMenus(); });
        }
        restart();
    };

    // D and E. A new database, or the one the folder holds.
    MigrationSession session(newPlog);
    MadeFiles made;
    bool created = false, joined = false, settingsIntoExisting = false;
    std::optional<db::Error> failure;
    QString failedTag = t.tag();
    auto copy = [&](const MigrationChoice& choice) {
        // Migrate pressed with neither jobs nor settings chosen is no failure: the move goes on
        // without copies.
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
            // Kept instead of thrown on, so that the error reaches the common clean-up after step
            // F. The tag comes from the session, where the error arose, and other exceptions
            // become a db::Error with number 5 so that one type serves both the log and the
            // message.
            failure = e;
            failedTag = session.failedTag();
        } catch (const std::exception& e) {
            failure = db::Error(5, QString::fromUtf8(e.what()));
            failedTag = session.failedTag();
        }
    };
    auto migrating = [&] {
        t.run([&] { port.showWaiting(QStringLiteral("Migrating Database...")); });
        enableScreen(false);
        Pause(0.2f);
    };

    if (!FolderHoldsFile(path, QStringLiteral("plog.mdb"))) {
        // With DBConnectFailed set the old database is not used as a source: the migration
        // question is left out here and for a joined database, and so is the server's removal from
        // the old one later.
        if (DBConnectFailed) {
            made.copyTemplates(t, path);
        } else {
            const MigrationChoice choice = port.askMigration();
            if (choice.requested) {
                migrating();
                // Comes before copy(), because the session writes into the plog.mdb that the
                // template provides.
                made.copyTemplates(t, path);
                Passed("templates");
                copy(choice);
                Passed("copied");
                t.run([&] { port.hideWaiting(); });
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
            if (a != Answer::Yes) {
                keepOld();
                return;
            }
            // Only the path is stored on this branch. No session is opened and nothing is copied,
            // since the upgrade is left to the next start.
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
            // The service stays stopped and the main connection closed, and the message has asked
            // the operator to start both programs again. The return keeps the move from going on
            // should end() come back.
            platform().programEnd->end(0);
            return;
        }
        // Asked before anything is copied, so a No has no copies to take back.
        if (AskJoinServers(newPlog) == Answer::No) {
            keepOld();
            return;
        }
        if (!DBConnectFailed) {
            const MigrationChoice choice = port.askMigration();
            if (choice.requested) {
                migrating();
                copy(choice);
                Passed("copied");
                // Set only for a database that was there before the move; one made from the
                // template has no earlier settings that the closing advice could be about.
                settingsIntoExisting = choice.settings;
                t.run([&] { port.hideWaiting(); });
            }
        }
        // Past this point exactly one of created and joined is true, and it decides below how the
        // main window is reset.
        joined = true;
    }

    // F. The new database has to open and take the copies before the new location is stored; until the copies
    // are committed, giving up leaves both databases as they were.
    if (!failure) {
        try {
            // Opened even when no copying was asked for, so that a missing or unreadable plog.mdb
            // fails the move before DBPath points to it.
            session.open();
            // In a new folder the template step has usually supplied stat.mdb and this returns at
            // once. A joined folder without one gets it here, and made lists it for removal if the
            // move fails.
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
    // The && keeps the path from being stored after a failure. A store that refuses the path ends
    // the move in the same way as a failure, only with a different message.
    const bool stored = !failure && StoreDBPath(path);
    if (failure || !stored) {
        session.rollback();
        // Closed before made.remove(), because the session's plog.mdb may be among the files to
        // delete. A joined plog.mdb is not in that list and stays where it is.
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
    // Taken from the session before it is closed; the messages made from these lists wait until
    // the console has been switched to the new folder.
    const QStringList skipped = session.skippedReports();
    const QStringList besideOtherTables = session.reportsBesideOtherTables();
    const QStringList missing = session.missingTables();
    session.close();

    // Waits until the new path is stored: done earlier, a failed move would leave this server
    // missing from the database it goes on using.
    if (!DBConnectFailed)
        RemoveServerFromOldDatabase(oldPlog, MachineName);
    Passed("released");
    // The move onto the new database that MigrateSettings' copies lead to, made for every move and only now that
    // the copies are committed: the new folder, the main connection on it, the console set up again.
    DBFolder = path;
    // Relies on DBFolder being set already, as it looks for stat.mdb there.
    ResetServicesTable(!DBConnectFailed);
    t.run([] { OpenDatabase(); });
    Passed("reopened");
    if (created) {
        // Stays on the screen through the steps below until restart() replaces the caption and
        // then hides the window.
        t.run([&] { port.showWaiting(QStringLiteral("Creating Database...")); });
        Pause(0.2f);
    }
    if (created)
        ReinitializeAfterLocationChange(port, true);
    if (joined)
        ReinitializeAfterLocationChange(port, false);
    if (!missing.isEmpty())
        prompts().message(MissingTablesText(missing), Buttons::Ok, Icon::Information, kTitle);
    for (const QString& report : skipped)
        prompts().message(Translate(989, QStringLiteral("The memorized report \"%1\" was not carried over: a table "
                                                        "cannot be named after a report whose name holds \"[\" or "
                                                        "\"]\"."))
                              .arg(report),
                          Buttons::Ok, Icon::Exclamation, kTitle);
    for (const QString& report : besideOtherTables)
        prompts().message(ReportBesideOtherTableText(report), Buttons::Ok, Icon::Exclamation, kTitle);
    if (settingsIntoExisting)
        prompts().message(QStringLiteral("Since you are migrating into a previously created Tallyvane database, you "
                                         "should check over your PrintCost and Win9x Approximations.") +
                              kCrLf + kCrLf +
                              QStringLiteral("If duplicate printer names exist in the source and destination "
                                             "databases, then the destination database Printer settings will "
                                             "prevail."),
                          Buttons::Ok, Icon::None, QStringLiteral("Migrating into existing database"));
    // Tested again because the main connection was closed and reopened during the move, and the
    // reopening may not have succeeded.
    if (MainOpen())
        t.run([] { CreateDatabaseTables(*MainConnection, false); });
    enableScreen(true);
    t.run([&] { port.changeMenus(); });
    restart();
    Passed("done");
}

void ReinitializeAfterLocationChange(LocationPort& port, bool newDatabase) {
    Trace t(QStringLiteral("FAS:7"));
    DefaultBytesPerPage = 65748;
    t.run([] { CreateDatabaseTables(db::require(MainConnection), false); });
    t.run([] { LoadStartUpSettings(); });
    t.run([&] {
        // The flag in memory is set here and the current user's stored "ToolBar" value in the step
        // below; changing one without the other would let them disagree.
        ShowToolbar = true;
        port.resetMainWindow(newDatabase);
    });
    t.run([] {
        clsReg reg;
        RegKey key = 0;
        reg.OpenCreateRegistryKey(HKEY_CURRENT_USER, kSettingsKey, key);
        reg.UpdateRegStringValue(key, QStringLiteral("ToolBar"), QStringLiteral("1"));
        reg.CloseRegKey(key);
    });
}

QString ReadDBPath() {
    clsReg reg;
    RegKey key = 0;
    reg.OpenCreateRegistryKey(HKEY_LOCAL_MACHINE, kSettingsKey, key);
    // Reads the same key and value name that StoreDBPath() writes, which lets run() write the
    // result back unchanged as its test of the store. The text is returned as it stands, without a
    // check that the folder exists.
    const QString value = reg.QueryRegStringValue(key, kDBPath);
    reg.CloseRegKey(key);
    return value;
}

} // namespace tv
