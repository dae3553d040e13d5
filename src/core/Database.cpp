/*
 * Opens the console's two shared connections, MainConnection on plog.mdb and StatConnection on
 * stat.mdb, and tells the operator when one will not open. OpenDatabase replaces the main
 * connection and then calls OpenStatDatabase if stat.mdb is not open; that copies a missing
 * stat.mdb from its template and sees to this machine's row in Services. The order matters, since
 * OpenStatDatabase reads DBConnectFailed and g_accessReported as OpenDatabase has just left them.
 * File names are appended straight to DBFolder, so it has to end in a slash.
 */
#include "core/Database.h"
#include "core/PublicDec.h"
#include "core/Schema.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "platform/MountTable.h"
#include "platform/Paths.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace tv {

namespace {

const QString kPara = QStringLiteral("\r\n\r\n");

// One cause, one message: the main database's access message stands for stat.mdb in the same folder too, and a
// stat.mdb that did not open is reported once until it opens.
bool g_accessReported = false;
// Remembers which connection object and which file the last failure belongs to. The weak pointer
// does not keep a dropped connection alive, and a new connection or another folder counts as a new
// failure that is told again.
struct StatFailure {
    std::weak_ptr<db::ConnectionData> on; // the connection object it was reported for
    QString file;
    // A null f matches whatever file was recorded. The expired test comes first because an expired
    // pointer locks to null, which must not pass for a match.
    bool toldFor(const std::shared_ptr<db::Connection>& c, const QString& f) const {
        return c && !on.expired() && on.lock() == c->data() && (f.isNull() || file == f);
    }
};
// Written at each failed open of stat.mdb and emptied when one succeeds;
// StatDatabaseFailureReported answers from it.
StatFailure g_statFailure;

// A folder that is "" or relative would be the working directory's: nothing is opened or made there.
void RequireAbsoluteFolder() {
    // Raised as db::Error so that the callers' handlers for a failed open deal with these too.
    // Empty is tested first: an empty path is not absolute either and would get the other text.
    if (DBFolder.isEmpty())
        throw db::Error(db::E_FAIL, QStringLiteral("No database folder is set."));
    if (!QDir::isAbsolutePath(DBFolder))
        throw db::Error(db::E_FAIL, QStringLiteral("The database folder '%1' is not an absolute path.").arg(DBFolder));
}

bool isAlreadyClosed(const db::Error& e) {
    return e.number == db::E_NOOBJECT || e.number == db::E_CLOSED;
}

// Closes and drops the main connection; a connection that is missing or closed is no error.
void DiscardMainConnection(Trace& t) {
    if (!MainConnection)
        return;
    try {
        MainConnection->close();
    } catch (const db::Error& e) {
        if (!isAlreadyClosed(e))
            HandleError(t.tag(), e);
    }
    // Done even when close failed, so that the caller can put a new connection in its place.
    MainConnection.reset();
}

// Speaks of the folder and not just the files because SQLite creates its journal files beside the
// database: write access to plog.mdb alone is not enough. Serves a failure of either database.
void ShowInsufficientAccess() {
    prompts().message(
        QStringLiteral("Tallyvane may not have adequate permissions to the database folder.") +
            QStringLiteral(" The Report Viewer User and the Tallyvane service account must have Read/Write access to "
                           "the DB folder in order to use the locking files.") +
            kPara +
            QStringLiteral("You can still make the database Read Only for certain users by setting the file access to "
                           "the plog.mdb file to Read Only for those users, but folder level access must be "
                           "Read/Write.") +
            kPara +
            QStringLiteral("* Remember that the TV5 Service will need Read/Write access to both the files plog.mdb & "
                           "stat.mdb and the folder.") +
            kPara +
            QStringLiteral(" After you have made the appropriate folder and file level permissions, you will need to "
                           "close out of Tallyvane and stop and restart the service, as well as close any other "
                           "database connections so that the new locking files will be created.") +
            kPara + QStringLiteral("Current DB location: ") + DBFolder,
        Buttons::Ok, Icon::None, QStringLiteral("Insufficient Database Access"));
}

// Reads the connection's own error list, so it has to be asked before the caller clears that list.
bool firstErrorIsReadOnlyFolder(db::Connection& c) {
    return !c.errors().empty() && c.errors().front().nativeError == db::NATIVE_READONLY_FOLDER;
}

void AskReadOnly(const QString& file) {
    const QString text =
        Translate(312, QStringLiteral("Your Database (") + file +
                           QStringLiteral(") was forced into Read-Only Mode.  This can happen if the attributes on the "
                                          "database file are set to Read-Only or if you do not have adequate "
                                          "permissions on the Database.  To eliminate further errors you should exit "
                                          "Tallyvane now and make the suggested changes.")) +
        QStringLiteral("\r\n\r\n") + Translate(313, QStringLiteral("Exit Tallyvane?"));
    if (prompts().message(text, Buttons::YesNo, Icon::None, QStringLiteral("Tallyvane")) == Answer::Yes)
        platform().programEnd->end(0);
}

} // namespace

// For text placed between single quotes in an SQL statement: it's becomes it''s. The surrounding
// quotes are the caller's to add, and text passed through twice is doubled twice.
QString EscapeQuotes(const QString& text) {
    QString s = text;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return s;
}

void OpenDatabase() {
    Trace t(QStringLiteral("PDS:7"));
    // The old connection goes first, so nothing of it is left on a file that may be in another
    // folder by now.
    DiscardMainConnection(t);
    try {
        MainConnection = std::make_shared<db::Connection>();
    } catch (const std::exception&) {
        prompts().message(
            QStringLiteral("Tallyvane is unable to initialize a database connection variable.  This is usually due "
                           "to a corrupt MDAC installation.  You will need to re-install your MDAC components.") +
                kPara +
                QStringLiteral("Reinstalling Tallyvane may not help due to the fact that your system may have a "
                               "higher version of MDAC than is required by Tallyvane.  Tallyvane uses MDAC 2.7 "
                               "Refresh 1.") +
                kPara +
                QStringLiteral("Please obtain the latest version of MDAC from the Microsoft(R) site to ensure your "
                               "components are refreshed."),
            Buttons::Ok, Icon::None, QStringLiteral("Corrupted MDAC Installation"));
        platform().programEnd->end(0);
        // MainConnection is still null here, and everything below uses it.
        return;
    }
    MainConnection->setDataSource(DBFolder + QStringLiteral("plog.mdb"));
    // Cleared before the attempt and set again on both ways of failing: a refusal returned as text
    // and an error thrown. OpenStatDatabase reads it further down.
    DBConnectFailed = false;
    MainConnection->setMode(db::Mode::ShareDenyNone);
    g_accessReported = false;
    const QString k314 = Translate(314, QStringLiteral("There was an error connecting to the Database. Please goto "
                                                       "Preferences then Database Settings to correct."));
    try {
        RequireAbsoluteFolder();
        // A refusal means the file was looked at and left closed; nothing is thrown, so the
        // failure flag has to be set here as well.
        const QString refusal = OpenConsoleDatabase(*MainConnection);
        if (!refusal.isEmpty()) {
            prompts().message(refusal, Buttons::Ok, Icon::None, QStringLiteral("Tallyvane"));
            DBConnectFailed = true;
        }
    } catch (const db::Error& e) {
        // The folder's access problem is recognised from the connection's errors, the damaged and
        // locked cases from the exception. The flag set here keeps OpenStatDatabase from showing
        // the same access message again for stat.mdb.
        if (firstErrorIsReadOnlyFolder(*MainConnection)) {
            ShowInsufficientAccess();
            g_accessReported = true;
        } else if (db::isDamaged(e)) {
            prompts().message(DamagedDatabaseText(MainConnection->dataSource(), e.description), Buttons::Ok, Icon::None,
                              QStringLiteral("Tallyvane"));
        } else if (db::isLocked(e)) {
            prompts().message(k314 + kPara + DatabaseInUseText(MainConnection->dataSource(), e.description),
                              Buttons::Ok, Icon::None, QStringLiteral("Tallyvane"));
        } else {
            prompts().message(k314, Buttons::Ok, Icon::None, QStringLiteral("Tallyvane"));
        }
        DBConnectFailed = true;
        MainConnection->errors().clear();
    }

    t.set(QStringLiteral("PDS:7.30"));
    // Tried even when plog.mdb failed. A stat connection that is already open is kept as it is.
    if (!StatConnection || !StatConnection->isOpen())
        OpenStatDatabase();

    if (StatConnection && StatConnection->isReadOnly())
        AskReadOnly(QStringLiteral("stat.mdb"));
    if (MainConnection && MainConnection->isReadOnly())
        AskReadOnly(QStringLiteral("plog.mdb"));
    // The flag covers just the stat.mdb attempt made within this call; a later, separate
    // OpenStatDatabase has to report an access problem itself.
    g_accessReported = false;
}

void OpenStatDatabase() {
    Trace t(QStringLiteral("PDS:17"));
    // No folder, or a relative one: the main database has been refused as a connection failure already.
    if (DBFolder.isEmpty() || !QDir::isAbsolutePath(DBFolder))
        return;
    t.set(QStringLiteral("PDS:17.3"));
    if (DBConnectFailed) {
        // A folder that cannot even be asked about (gone, no permission to look) ends this quietly.
        struct stat st {};
        const QByteArray p = QFile::encodeName(DBFolder + QStringLiteral("stat.mdb"));
        // ENOENT is let through, because a missing stat.mdb can be made from the template below.
        // Other errors, such as EACCES, end here without a second message after the one for
        // plog.mdb.
        if (::stat(p.constData(), &st) != 0 && errno != ENOENT)
            return;
    }
    QString statName = FileNameInFolder(DBFolder, QStringLiteral("stat.mdb"));
    // A share that is not mounted is never replaced by a folder on the local disk: the connection fails instead.
    if (statName.isEmpty() && !QDir(DBFolder).exists()) {
        const QString refusal = FolderCreationRefusal(DBFolder);
        if (!refusal.isEmpty()) {
            HandleError(t.tag(), db::Error(db::E_FAIL, refusal));
            return;
        }
    }
    t.run([&] {
        if (!statName.isEmpty())
            return;
        // Set before the steps that can throw, so that the path opened below still names a file
        // and not the bare folder.
        statName = QStringLiteral("stat.mdb");
        if (!QDir(DBFolder).exists() && !QDir().mkpath(DBFolder))
            throw db::Error(76, QStringLiteral("Path not found"));
        const QString tpl = platform().programFolder + QStringLiteral("tstat.mdb");
        if (!CopyDatabaseTemplate(tpl, DBFolder + statName))
            throw db::Error(53, QStringLiteral("File not found: %1").arg(tpl));
    });

    // An existing object is reused after a failure. toldFor compares the connection's data, so a
    // new object on each call would make the same failure be reported again.
    if (!StatConnection)
        StatConnection = std::make_shared<db::Connection>();
    t.set(QStringLiteral("PDS:17.11-Conn-") + DBFolder + QStringLiteral("stat.mdb") + QStringLiteral("-Conn"));
    if (!StatConnection->isOpen()) {
        const QString file = DBFolder + statName;
        try {
            StatConnection->setDataSource(file);
            StatConnection->open();
            // Forgets the earlier failure, so that the next one is told again.
            g_statFailure = StatFailure{};
        } catch (const db::Error& e) {
            const bool readOnlyFolder = firstErrorIsReadOnlyFolder(*StatConnection);
            // The same cause told once: the folder's access message given for plog.mdb, or this file's failure
            // reported before.
            const bool told = (readOnlyFolder && g_accessReported) || g_statFailure.toldFor(StatConnection, file);
            // With a read-only folder, plog.mdb's message has already set g_accessReported and
            // nothing more is shown. If stat.mdb alone fails, the first attempt reports it and a
            // second on the same connection and file stays silent.
            if (!told) {
                if (readOnlyFolder)
                    ShowInsufficientAccess();
                HandleError(t.tag(), e);
            }
            // Recorded also when nothing was shown just now, since the operator has then heard of
            // the cause already. The errors are cleared after readOnlyFolder was taken from them.
            g_statFailure = StatFailure{StatConnection->data(), file};
            StatConnection->errors().clear();
        }
    }
    t.set(QStringLiteral("PDS:17.16"));
    if (!StatConnection->isOpen())
        return;

    // Shared by both branches below: a Services table just created, and one that has no row for
    // this machine yet. The new row starts with StartPending 1 and the other three columns 0.
    const QString insert = QStringLiteral("Insert into Services (MName, StartPending, StartAck, StopPending, StopAck) "
                                          "Values ('") +
                           MachineKey() + QStringLiteral("', 1, 0, 0, 0)");
    t.set(QStringLiteral("PDS:17.20"));
    // TableExists also answers true when the table could not be checked, so creation is tried only
    // for a table known to be missing. The row is inserted only if the creation worked.
    if (!TableExists(QStringLiteral("Services"), StatConnection.get())) {
        // The same statement as the template's, so the service finds every column it uses.
        if (t.run([&] { StatConnection->execute(schema::TableDDL(QStringLiteral("Services"))); })) {
            t.set(QStringLiteral("PDS:17.34"));
            t.run([&] { StatConnection->execute(insert); });
        }
    } else {
        t.set(QStringLiteral("PDS:17.30"));
        const QString lookup =
            QStringLiteral("Select * from Services where MName ='") + MachineKey() + QStringLiteral("'");
        // Starts as true and is tested together with ok, so a lookup that failed does not lead to
        // a second row for this machine. The recordset ends with the lambda, before the insert
        // runs.
        bool exists = true;
        t.set(QStringLiteral("PDS:17.32:") + lookup + QStringLiteral("::"));
        const bool ok = t.run([&] {
            db::Recordset rs = StatConnection->query(lookup);
            exists = !rs.eof();
        });
        if (ok && !exists) {
            t.set(QStringLiteral("PDS:17.34"));
            t.run([&] { StatConnection->execute(insert); });
        }
    }
}

// True leaves MainConnection open for this program alone. On false it is a connection object that
// is not open, and the earlier shared one is gone, so the caller needs OpenDatabase to work on.
// DBConnectFailed and stat.mdb are not touched.
bool OpenDatabaseExclusive() {
    Trace t(QStringLiteral("PDS:12"));
    DiscardMainConnection(t);
    MainConnection = std::make_shared<db::Connection>();
    // Takes either the refusal text or the description of the error thrown, so that one message
    // below serves both.
    QString why;
    try {
        MainConnection->setDataSource(DBFolder + QStringLiteral("plog.mdb"));
        MainConnection->setMode(db::Mode::ShareExclusive);
        RequireAbsoluteFolder();
        why = OpenConsoleDatabase(*MainConnection);
        if (why.isEmpty())
            return true;
    } catch (const db::Error& e) {
        why = errInfo(e).description;
        MainConnection->errors().clear();
    }
    prompts().message(Translate(315, QStringLiteral("There was an error attempting to connect exclusively to the "
                                                    "Database:")) +
                          QStringLiteral("\r\r") + why,
                      Buttons::Ok, Icon::None, QStringLiteral("Tallyvane"));
    return false;
}

QString DamagedDatabaseText(const QString& file, const QString& detail) {
    QString text = Translate(890, QStringLiteral("The database %1 is damaged: parts of it cannot be read. Please stop "
                                                 "the Tallyvane service and restore the file from a backup."))
                       .arg(file);
    // Added after arg has filled in the file name, so a "%1" within the engine's words stays as it
    // is. Translations have to keep the %1 for the file.
    if (!detail.isEmpty())
        text += QStringLiteral("\r\n(") + detail + QStringLiteral(")");
    return text;
}

QString DatabaseInUseText(const QString& file, const QString& detail) {
    QString text = Translate(891, QStringLiteral("The database %1 is in use: another program holds it and it cannot "
                                                 "be used now. Please try again once that program has finished."))
                       .arg(file);
    if (!detail.isEmpty())
        text += QStringLiteral("\r\n(") + detail + QStringLiteral(")");
    return text;
}

QString OpenConsoleDatabase(db::Connection& connection) {
    const QString path = connection.dataSource();
    const QFileInfo fi(path);
    // SQLite takes a 0-byte file for a valid, empty database, so it would otherwise get the
    // message about another program's file and not the advice to restore a backup. A missing file
    // is not caught here, as isFile is false for it.
    if (fi.isFile() && fi.size() == 0)
        return Translate(889, QStringLiteral("The database %1 is empty (0 bytes): it is not a Tallyvane database and "
                                             "nothing has been written to it. If it held your print log, restore it "
                                             "from a backup; otherwise choose the folder of your database under "
                                             "Preferences, Database Settings."))
            .arg(path);
    // Looked at read-only first: the open for work settles the journal mode, which would already write to
    // another program's file.
    bool ours = true;
    try {
        // A separate connection that ends with this block, so it no longer holds the file when the
        // real open follows, which may ask for exclusive use.
        db::Connection look;
        look.openToInspect(path);
        // SQLite ignores case in table names, so "printjobs" must count too. A view of that name
        // does not. If the look throws, ours stays true and the open below decides.
        ours = !look.query(QStringLiteral("select name from sqlite_master where type = 'table' and name = 'PrintJobs' "
                                          "collate nocase"))
                    .eof();
    } catch (const db::Error&) {
        // What the look cannot read (locked, damaged, a journal to roll back) the open itself reports or settles.
    }
    if (!ours)
        return Translate(888, QStringLiteral("The file %1 is not a database of this console: it holds no print "
                                             "jobs table. Tallyvane has not written to it. Please choose the folder "
                                             "of your database under Preferences, Database Settings."))
            .arg(path);
    connection.open();
    return QString();
}

bool StatDatabaseFailureReported() {
    // The null name asks about any file, as the connection may have been tried on another folder.
    // False when there is no connection or it is open.
    return StatConnection && !StatConnection->isOpen() && g_statFailure.toldFor(StatConnection, QString());
}

bool TableExists(const QString& tableName, db::Connection* connection) {
    return TableExistsOn(tableName, connection, QStringLiteral("PDS:18"));
}

bool TableExistsOn(const QString& tableName, db::Connection* connection, const QString& tag) {
    try {
        // Thrown inside the try, so a null connection is reported under the caller's tag like
        // other errors, and the answer is true.
        if (!connection)
            throw db::noObjectError();
        // Running the query is the test; no row is read. Quoting the name keeps one with spaces or
        // a reserved word from being taken for a syntax error.
        db::Recordset rs = connection->query(QStringLiteral("select * from ") + db::quoteIdentifier(tableName));
        return true;
    } catch (const db::Error& e) {
        // Only a missing table counts as missing; anything else is reported and the table taken as there.
        if (e.number == db::E_NOTABLE)
            return false;
        HandleError(tag, e);
        // Answering true keeps a caller from creating a table over one that is merely locked or
        // unreadable.
        return true;
    }
}

} // namespace tv
