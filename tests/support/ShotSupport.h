#pragma once
// What every picture program shares: the application and its command line, a scratch folder, the platform of a
// run under a display (the console's own message boxes, fakes for what reaches outside), the language of each
// round, and saving what is on the screen to the output folder. The programs run under xvfb-run for a person to
// look at their pictures; none of them is a test.
#include "JobGenerator.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

class QDateTimeEdit;
class QMessageBox;
class QTimer;
class QWidget;

namespace tv {

class ReportViewer;

class ShotProgram {
public:
    static constexpr int kUsageExit = 2;  // the command line does not fit the usage
    static constexpr int kFailedExit = 1; // a language file or a database template did not load

    // usage: the program's name and its words, e.g. "memorized_shot [--generate] OUTPUT-FOLDER". Each "[--name]"
    // is an option it takes anywhere on the line; "[LANGUAGE...]" lets languages follow the folder. A command line
    // that does not fit prints the usage, and ok() is false.
    ShotProgram(int& argc, char** argv, const char* usage);
    ShotProgram(const ShotProgram&) = delete;
    ShotProgram& operator=(const ShotProgram&) = delete;

    bool ok() const { return ok_; }
    QString out() const { return out_; }
    bool option(const QString& name) const { return options_.contains(name); }
    // The value of a "NAME=VALUE" word after the folder (the last one given), which is then no language; none when
    // there is no such word.
    std::optional<QString> takeSetting(const QString& name);
    // The languages named after the folder, else English and German.
    QStringList languages() const;
    // A scratch folder for databases and settings, gone at the end; ends in '/'.
    QString root() const { return root_; }
    // A file in the output folder.
    QString file(const QString& name) const { return out_ + QLatin1Char('/') + name; }

    // The build's program folder, settings under root(), the clock given (the virtual one by default), real message
    // boxes, and recording fakes for the event log and the program's end. The caller adds what it needs more and
    // installs it.
    std::unique_ptr<Platform> basePlatform(std::unique_ptr<Clock> clock = nullptr) const;
    // A database template of the build ("tplog.mdb", "tstat.mdb") copied to the path, replacing what is there, and
    // writable as the console's own files are.
    static void copyTemplate(const char* name, const QString& to);
    // A service manager that knows the console's service, running.
    static std::unique_ptr<ServiceManager> runningService();

    // The small site the report pictures are taken of: two printers, four users, two groups, 18 jobs over three
    // days from 2 March 2026, a page or two of report.
    static JobGeneratorOptions smallSite();
    // A new job database at the path, filled as the options say.
    static GeneratedJobs generateSite(const QString& path, const JobGeneratorOptions& options);
    // The report screen's pictures: for each language a round in a test's own world with real message boxes, the
    // job database open as the console opens it and filled with a busy three weeks up to the clock's today (2000
    // jobs of twelve users in five groups on the printers given), the default date range from seven days ago to
    // endDaysAgo, and the language in use. The round shows what it pictures; its forms are closed after it.
    // Returns the program's exit code.
    int reportScreenRounds(int printers, int endDaysAgo, const std::function<void(const QString& language)>& round);
    // The report screen's frame while a report is made: the waiting window with message 242.
    static void showReportWaiting();

    // Makes the language the console's own, as its language screen does; with setLocale also Qt's default locale
    // (German or US English), for the numbers and dates the reports print. False when the file does not load.
    static bool useLanguage(const QString& language, bool setLocale = false);

    // Saves the widget as out/NAME.png and returns the file.
    QString save(QWidget& w, const QString& name) const;
    // The same, and prints the file, the size and the title.
    void saveAndTell(QWidget& w, const QString& name) const;
    // Saves the report window as out/NAME.png and exports it to out/NAME.pdf, and says how that went.
    void saveReport(ReportViewer& v, const QString& name) const;

    // Every ms milliseconds hands the modal window in front, if any, to onModal, as an operator looking at the
    // screen would. Deleting the timer ends it.
    QTimer* watchModals(int ms, std::function<void(QWidget*)> onModal) const;
    // Every 300 ms hands a message box that is on the screen to onBox, which saves and answers it.
    QTimer* watchMessageBoxes(std::function<void(QMessageBox&)> onBox) const;
    // Every message box that comes is saved as out/LANGUAGE-boxN.png, N counting on over the whole run, and
    // answered with its default button (Yes where it has none), as an operator reading it would.
    QTimer* answerBoxesWithDefault() const;
    // What the report screen's Generate brings up, answered as it comes: a message box is printed and closed, a
    // save dialog cancelled (which writes nothing), the report window saved with saveReport as NAME and closed.
    QTimer* answerReportWindows(const QString& name) const;

    // The date boxes tried as an operator tries them, with the mouse and the keys of the display (xdotool) where it
    // has them: a short year typed and left with Tab, Enter and a click on the other box; a year of three digits;
    // a date typed whole after a click on the year; a refused year given up with Escape; a press and a drag before
    // typing; the calendar from F4 and Alt+Down, moved and closed with Escape; a click on
    // the text over the calendar. Each step is saved as out/PREFIX-dates-N-WHAT.png, of the whole screen so the
    // calendar shows, with a line saying what the boxes hold and where the focus is. Message boxes are answered by
    // the caller's watcher.
    void tryDateBoxes(QWidget& main, QDateTimeEdit* from, QDateTimeEdit* to, const QString& prefix) const;

    // Lets the windows lay themselves out and paint: for ms milliseconds of real time, or a number of rounds.
    static void settle(int ms);
    static void processEvents(int rounds);
    // Hides and unloads every loaded form, as closing the main window does, and deletes the windows.
    static void closeForms();

    // Closes the database connections; the exit code of a run that went through.
    int finish();

private:
    QApplication app_;
    bool ok_ = false;
    QString out_;
    QStringList options_;
    QStringList words_;
    QTemporaryDir dir_;
    QString root_;
};

} // namespace tv
