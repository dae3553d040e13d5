#pragma once
// The console's start: from the launch to the open main window, and the small procedures only it uses.
#include <QString>

namespace tv {

// Runs the start-up sequence; returns once the main window is open (or at once when the program was ended).
void Main();

// The operating system's version code (0 here: no version code applies) and the pop-ups' layout factors.
void GetOSVersion(int& code);
// The database library's version as a number ("3.40.1" gives 3.4); 0 when it cannot be read.
float GetMDACVersion();
// Warns and rewrites the location file when the console has run on this machine before.
void RecreateDbLocFile();
// Starts the welcome set-up on the first run or while this server's settings row asks for it.
void CheckWelcome();
// At a start after the first, with the database open: a registered service that is stopped (after a restart of
// the machine) is started through the service manager and asked through the Services handshake to take its
// databases up; one line in the event log says so. A running one is sent the start request as well: a console
// that ended between an acknowledged stop request and the stop left it without its databases.
void StartServiceAtStartUp();

// The location file in the program folder.
inline const QString kDbLocFile = QStringLiteral("dbloc.fil");

// Whether another console of this user is running. The first call takes the mark that this one runs and holds
// it for the life of the process.
bool PreviousInstanceRunning();
// Gives the mark up (tests, between starts in one process).
void ReleaseInstanceLock();
// The file whose lock marks a running console.
QString InstanceLockFile();

} // namespace tv
