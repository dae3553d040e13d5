/*
 * Backs the programs that photograph Tallyvane's windows: it reads their command line, builds a
 * platform and sample data for them, and saves windows as PNG and reports as PDF in the output
 * folder. A caller constructs ShotProgram, takes its settings out of the words, then runs a round
 * for each remaining language and ends with finish(). Modal windows block the code that opens
 * them, so timers started beforehand look for them from inside their event loops, save or report
 * them and close them. The date box trial drives two boxes by mouse and keyboard, and pumps events
 * after each input so that the window has reacted before the next one.
 */
#include "ShotSupport.h"

#include "DateBoxTyping.h"
#include "FakeServiceManager.h"
#include "Fakes.h"
#include "TestEnv.h"
#include "TestForms.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "platform/SettingsStore.h"
#include "reports/screen/RegisterReports.h"
#include "reports/viewer/ReportViewer.h"
#include "reports/screen/RegisterReportScreen.h"
#include "windows/Forms.h"
#include "windows/QtPlatform.h"
#include "windows/Windows.h"
#include "windows/frmWaiting.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QDir>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>

namespace tv {

// The usage text is also the grammar: each "[--name]" in it is an option, and "[LANGUAGE...]"
// allows words after the output folder. With "shots [--dark] OUT [LANGUAGE...]", the arguments
// "--dark pics German" give the option --dark, out_ "pics" and words_ {"German"}. A new option has
// to appear in the usage in that form, in lower-case letters and hyphens, to be recognised.
ShotProgram::ShotProgram(int& argc, char** argv, const char* usage)
    : app_(argc, argv), root_(dir_.path() + QLatin1Char('/')) {
    const QString u = QString::fromLatin1(usage);
    QStringList known;
    for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("\\[(--[a-z-]+)\\]")).globalMatch(u))
        known << m.captured(1);
    QStringList args = app_.arguments().mid(1);
    // Options may stand anywhere and are taken out before the words are counted; one given twice
    // is recorded once.
    for (const QString& o : known)
        if (args.removeAll(o) > 0)
            options_ << o;
    const bool moreWords = u.contains(QLatin1String("[LANGUAGE...]"));
    // Without "[LANGUAGE...]" exactly one word may remain, so a mistyped option beside the folder
    // leads to the usage message. out_ and words_ then stay empty and no folder is made.
    ok_ = !args.isEmpty() && (moreWords || args.size() == 1);
    if (!ok_) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return;
    }
    out_ = args.takeFirst();
    words_ = args;
    QDir().mkpath(out_);
}

// Takes every "name=value" out of words_ and gives the last value: from "jobs=50 German jobs=80"
// it returns "80" and leaves {"German"}. "jobs=" gives an empty string, an absent setting nullopt.
// Call it before languages(), which would take a setting left in words_ for a language.
std::optional<QString> ShotProgram::takeSetting(const QString& name) {
    const QString prefix = name + QLatin1Char('=');
    std::optional<QString> value;
    for (auto it = words_.begin(); it != words_.end();) {
        if (it->startsWith(prefix)) {
            value = it->mid(prefix.size());
            it = words_.erase(it);
        } else {
            ++it;
        }
    }
    return value;
}

QStringList ShotProgram::languages() const {
    return words_.isEmpty() ? QStringList{QStringLiteral("English"), QStringLiteral("German")} : words_;
}

// Settings are kept in two folders under root_, one for the machine and one for the user. A null
// clock means a VirtualClock. The caller owns the platform and may replace parts of it before
// using it.
std::unique_ptr<Platform> ShotProgram::basePlatform(std::unique_ptr<Clock> clock) const {
    auto p = std::make_unique<Platform>();
    p->programFolder = QStringLiteral(TV_BIN_DIR "/");
    p->settings =
        std::make_unique<FileSettingsStore>(root_ + QStringLiteral("machine/"), root_ + QStringLiteral("user/"));
    p->clock = clock ? std::move(clock) : std::make_unique<VirtualClock>();
    p->prompts = std::make_unique<QtPrompts>();
    p->programEnd = std::make_unique<FakeProgramEnd>();
    p->eventLog = std::make_unique<RecordingEventLog>();
    return p;
}

void ShotProgram::copyTemplate(const char* name, const QString& to) {
    // QFile::copy does not overwrite, so an earlier copy has to go first.
    QFile::remove(to);
    QFile::copy(QStringLiteral(TV_BIN_DIR "/") + QLatin1String(name), to);
    // QFile::copy carries the source's permissions over, so a read-only template would give a copy
    // that cannot be written.
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

std::unique_ptr<ServiceManager> ShotProgram::runningService() {
    auto services = std::make_unique<FakeServiceManager>();
    services->add(QStringLiteral("Tallyvane"), ServiceState::Running);
    return services;
}

JobGeneratorOptions ShotProgram::smallSite() {
    return {.seed = 7, .jobs = 18, .printers = 2, .users = 4, .groups = 2, .firstDay = QDate(2026, 3, 2), .days = 3};
}

// The connection is local, so it is released before the caller gets the result and can open the
// database itself.
GeneratedJobs ShotProgram::generateSite(const QString& path, const JobGeneratorOptions& options) {
    JobGenerator::createDatabase(path);
    const std::unique_ptr<db::Connection> c = JobGenerator::open(path);
    return JobGenerator(options).fill(*c);
}

// Each language gets a fresh TestEnv and newly filled databases, so nothing a round changes there
// carries over to the next. The windows and reports are registered just once, before the loop. A
// failed database installation or translation ends the whole run with kFailedExit, without the
// remaining languages.
int ShotProgram::reportScreenRounds(int printers, int endDaysAgo,
                                    const std::function<void(const QString& language)>& round) {
    RegisterWindows();
    RegisterReports();
    RegisterReportScreen();
    for (const QString& language : languages()) {
        TestEnv env;
        env.checkPromptsUsed = false;
        platform().prompts = std::make_unique<QtPrompts>();
        if (!env.installDatabases())
            return kFailedExit;
        DBFolder = env.dbFolder();
        env.openMainConnection();
        // The jobs begin 20 days before the clock's today and cover 21 days, so the last day is
        // today: with today the 21st, they run from the 1st to the 21st. The default period set
        // below, from 7 days ago, therefore starts inside the data.
        JobGenerator({.jobs = 2000,
                      .printers = printers,
                      .users = 12,
                      .groups = 5,
                      .firstDay = platform().clock->now().date().addDays(-20),
                      .days = 21})
            .fill(*MainConnection);
        DefaultDateType = 6;
        DefaultStartDaysAgo = 7;
        DefaultEndDaysAgo = endDaysAgo;
        if (!useLanguage(language))
            return kFailedExit;
        round(language);
        // The forms close while the connection still exists, as they may use it until then.
        closeForms();
        MainConnection.reset();
    }
    return finish();
}

void ShotProgram::showReportWaiting() {
    frmWaiting& w = Forms::get<frmWaiting>();
    w.lblInfo->setText(Translate(242, QStringLiteral("Report is being generated.  This may take a moment.")));
    w.show();
}

// The language globals are set before loading and stay set when it fails; the default locale
// changes only after a successful load. German gets Germany's formats and any other language those
// of the United States. QLocale objects made earlier keep their own formats.
bool ShotProgram::useLanguage(const QString& language, bool setLocale) {
    LanguageName = language;
    TranslationActive = language != QLatin1String("English");
    if (!LoadTranslation(language))
        return false;
    if (setLocale)
        QLocale::setDefault(language == QLatin1String("German") ? QLocale(QLocale::German, QLocale::Germany)
                                                                : QLocale(QLocale::English, QLocale::UnitedStates));
    return true;
}

QString ShotProgram::save(QWidget& w, const QString& name) const {
    const QString png = file(name + QStringLiteral(".png"));
    // grab() renders the widget itself, so windows lying over it do not appear in the picture;
    // shoot() in tryDateBoxes takes the screen instead.
    w.grab().save(png);
    return png;
}

void ShotProgram::saveAndTell(QWidget& w, const QString& name) const {
    const QString png = save(w, name);
    std::printf("%s: %dx%d \"%s\"\n", qPrintable(png), w.width(), w.height(), qPrintable(w.windowTitle()));
}

// Writes name.png and name.pdf. A failed PDF shows only in the printed line, not to the caller.
void ShotProgram::saveReport(ReportViewer& v, const QString& name) const {
    save(v, name);
    const QString pdf = file(name + QStringLiteral(".pdf"));
    const bool written = v.exportPdf(pdf);
    std::printf("%s: report window %dx%d \"%s\", %d pages, PDF %s\n", qPrintable(pdf), v.width(), v.height(),
                qPrintable(v.windowTitle()), v.pageCount(), written ? "written" : "FAILED");
}

// Start it before opening the modal window, as the opening call may not return until the window
// closes. The same window is passed to onModal again at each tick while it stays open, so the
// callback should close it or cope with repeats. The timer belongs to qApp; stopping or deleting
// it ends the watch.
QTimer* ShotProgram::watchModals(int ms, std::function<void(QWidget*)> onModal) const {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [onModal = std::move(onModal)] {
        if (QWidget* w = QApplication::activeModalWidget())
            onModal(w);
    });
    timer->start(ms);
    return timer;
}

QTimer* ShotProgram::watchMessageBoxes(std::function<void(QMessageBox&)> onBox) const {
    return watchModals(300, [onBox = std::move(onBox)](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible())
            onBox(*box);
    });
}

QTimer* ShotProgram::answerBoxesWithDefault() const {
    // The count is shared because std::function may copy the lambda. It runs on across languages:
    // after "English-box1" comes "German-box2".
    auto boxes = std::make_shared<int>(0);
    return watchMessageBoxes([this, boxes](QMessageBox& box) {
        saveAndTell(box, QStringLiteral("%1-box%2").arg(LanguageName).arg(++*boxes));
        // defaultButton() is null when the box has no default set; such a box ends with Yes.
        QPushButton* def = box.defaultButton();
        box.done(def ? box.standardButton(def) : QMessageBox::Yes);
    });
}

// Lets a report run to its end unattended. A box or dialog opened over the viewer is the active
// modal window, so it is dealt with first and the viewer on a later tick. Every viewer is saved
// under the same name, so a second report replaces the first one's picture; start a new watcher
// for another name. Other modal windows are left open.
QTimer* ShotProgram::answerReportWindows(const QString& name) const {
    return watchModals(200, [this, name](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            std::printf("  message: %s\n", qPrintable(box->text()));
            box->accept();
        } else if (auto* d = qobject_cast<QFileDialog*>(modal)) {
            std::printf("  save dialog \"%s\" cancelled\n", qPrintable(d->windowTitle()));
            QMetaObject::invokeMethod(d, "reject");
        } else if (auto* v = qobject_cast<ReportViewer*>(modal)) {
            saveReport(*v, name);
            v->reject();
        }
    });
}

namespace {

// The display's own input, as a mouse and a keyboard give it: xdotool's events go through the X server to the
// window under the pointer or with the focus. False where there is no xdotool.
bool xdo(const QStringList& args) {
    // execute() waits for the command to end and gives a negative number when it cannot be
    // started, which also counts as false here.
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}
// The start of an xdotool command line; callers append the button action, so that moving and
// clicking happen in one run, as in "mousemove 40 50 click 1".
QStringList at(const QPoint& global) {
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

} // namespace

// Both boxes must be visible and have their calendar popup enabled, since calendarWidget() is null
// otherwise. Parts are numbered from the left, with the year as part 2. The steps build on the
// focus and the open calendar left by those before them, so their order matters.
void ShotProgram::tryDateBoxes(QWidget& main, QDateTimeEdit* from, QDateTimeEdit* to, const QString& prefix) const {
    const bool german = from->displayFormat().startsWith(QLatin1Char('d'));
    // Asked once, so that the whole trial uses one kind of input.
    const bool real = xdo({QStringLiteral("version")});
    int step = 0;
    const auto edit = [](QDateTimeEdit* box) { return box->findChild<QLineEdit*>(); };
    const auto global = [&](QDateTimeEdit* box, int part) { return edit(box)->mapToGlobal(PartMiddle(box, part)); };
    const auto click = [&](QDateTimeEdit* box, int part) {
        QWidget* calendar = box->calendarWidget()->window();
        if (real)
            xdo(at(global(box, part)) << QStringLiteral("click") << QStringLiteral("1"));
        else if (calendar->isVisible()) // the calendar holds the mouse while it is open
            QTest::mouseClick(calendar, Qt::LeftButton, {}, calendar->mapFromGlobal(global(box, part)));
        else
            QTest::mouseClick(edit(box), Qt::LeftButton, {}, PartMiddle(box, part));
        settle(300);
    };
    // Keys are written as xdotool names them. For QTest, "alt+Down" is parsed as a QKeySequence
    // and split into the Down key and the Alt modifier. The focus widget is looked up at each call
    // because Tab moves it.
    const auto keys = [&](const QString& key) {
        if (real) {
            xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), key});
        } else {
            const QKeySequence k(QString(key).replace(QStringLiteral("alt+"), QStringLiteral("Alt+")));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(k[0].key()), k[0].keyboardModifiers());
        }
        settle(300);
    };
    const auto type = [&](const QString& text) {
        if (real)
            xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text});
        else
            QTest::keyClicks(QApplication::focusWidget(), text);
        settle(300);
    };
    const auto shoot = [&](const QString& what) {
        settle(300);
        const QString png =
            file(QStringLiteral("%1-dates-%2-%3.png").arg(prefix).arg(++step, 2, 10, QLatin1Char('0')).arg(what));
        // Takes the whole screen, because the calendar is a window of its own and would be missing
        // from a grab of the main window.
        QGuiApplication::primaryScreen()->grabWindow(0).save(png);
        QWidget* f = QApplication::focusWidget();
        QWidget* calendar = from->calendarWidget()->window();
        std::printf("%s: main window %dx%d; from \"%s\" (%s), to \"%s\" (%s), selected \"%s\", calendar %s, "
                    "focus on %s\n",
                    qPrintable(png), main.width(), main.height(), qPrintable(edit(from)->text()),
                    qPrintable(from->date().toString(Qt::ISODate)), qPrintable(edit(to)->text()),
                    qPrintable(to->date().toString(Qt::ISODate)), qPrintable(edit(from)->selectedText()),
                    calendar->isVisible() ? "open" : "closed", f ? qPrintable(f->objectName()) : "nothing");
    };
    std::printf("%s: input through %s\n", qPrintable(prefix), real ? "xdotool (the X server)" : "QTest");
    main.activateWindow();
    settle(300);
    // Both days are above 12, so neither can be mistaken for a month, and they differ from the
    // dates typed below.
    const auto reset = [&] {
        from->setDate(QDate(2023, 12, 28));
        to->setDate(QDate(2023, 12, 31));
        settle(200);
    };

    // 1. A short year, left with Tab, with Enter and with a click on the other box.
    reset();
    click(from, 0);
    type(german ? QStringLiteral("1.1.25") : QStringLiteral("6/7/25"));
    shoot(QStringLiteral("short-year-typed"));
    keys(QStringLiteral("Tab"));
    shoot(QStringLiteral("short-year-tab"));
    reset();
    click(from, 0);
    type(german ? QStringLiteral("4.7.5") : QStringLiteral("7/4/5"));
    keys(QStringLiteral("Return"));
    shoot(QStringLiteral("one-digit-year-enter"));
    reset();
    click(from, 2);
    type(QStringLiteral("49"));
    click(to, 0);
    shoot(QStringLiteral("short-year-click-elsewhere"));
    // A year of three digits: the message (saved by the watcher), then the box keeps it with the year selected.
    reset();
    click(from, 2);
    type(QStringLiteral("202"));
    // If the refusal message runs its own event loop, this call returns only once the message is
    // closed, so the caller needs a message box watcher running by now.
    keys(QStringLiteral("Tab"));
    shoot(QStringLiteral("three-digit-year-refused"));
    type(QStringLiteral("2024"));
    keys(QStringLiteral("Tab"));
    shoot(QStringLiteral("year-typed-again-tab"));

    // A date typed whole after a click on the year: read from the first part, as after a click there.
    reset();
    click(from, 2);
    type(german ? QStringLiteral("3.4.26") : QStringLiteral("3/4/26"));
    shoot(QStringLiteral("whole-date-from-year-typed"));
    keys(QStringLiteral("Tab"));
    shoot(QStringLiteral("whole-date-from-year-tab"));
    // A year of three digits refused, then given up with Escape: the date it had, the focus still there.
    reset();
    click(from, 2);
    type(QStringLiteral("202"));
    keys(QStringLiteral("Tab"));
    shoot(QStringLiteral("refused-again"));
    keys(QStringLiteral("Escape"));
    shoot(QStringLiteral("refused-escape"));
    keys(QStringLiteral("Tab"));
    shoot(QStringLiteral("refused-escape-tab"));

    // 2. A press on the first part, dragged to the end of the text: one part selected, and typing works.
    reset();
    const QPoint start = global(from, 0);
    // Three pixels inside the right edge at half height, so the release still falls within the
    // text field.
    const QPoint end = edit(from)->mapToGlobal(QPoint(edit(from)->width() - 3, edit(from)->height() / 2));
    if (real) {
        xdo(at(start) << QStringLiteral("mousedown") << QStringLiteral("1"));
        xdo(at(global(from, 1)));
        xdo(at(end) << QStringLiteral("mouseup") << QStringLiteral("1"));
    } else {
        QTest::mousePress(edit(from), Qt::LeftButton, {}, PartMiddle(from, 0));
        QTest::mouseRelease(edit(from), Qt::LeftButton, {}, edit(from)->mapFromGlobal(end));
    }
    shoot(QStringLiteral("after-drag"));
    type(german ? QStringLiteral("6.7.2025") : QStringLiteral("6/7/2025"));
    shoot(QStringLiteral("after-drag-typed"));
    keys(QStringLiteral("Tab"));
    shoot(QStringLiteral("after-drag-tab"));

    // 3. The calendar from F4, two days on, Escape; then from Alt+Down.
    reset();
    click(from, 1);
    keys(QStringLiteral("F4"));
    shoot(QStringLiteral("f4-calendar"));
    // From the 28 December set by reset(), two presses lead to the 30th, within the same month.
    keys(QStringLiteral("Right"));
    keys(QStringLiteral("Right"));
    shoot(QStringLiteral("calendar-two-days-on"));
    keys(QStringLiteral("Escape"));
    shoot(QStringLiteral("escape"));
    // This calendar is left open and no reset follows, because the next step clicks on the year
    // while it is showing.
    keys(QStringLiteral("alt+Down"));
    shoot(QStringLiteral("alt-down-calendar"));

    // 4. A click on the year over the open calendar: closed, the year selected; typing goes into it.
    click(from, 2);
    shoot(QStringLiteral("click-on-year-over-calendar"));
    type(QStringLiteral("2024"));
    keys(QStringLiteral("Tab"));
    shoot(QStringLiteral("year-typed-tab"));
}

// Keeps handling events for at least ms milliseconds, so timers, including the modal watchers, go
// on firing, which a plain sleep would prevent. With 0 it handles nothing.
void ShotProgram::settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Handles what is pending without waiting for time to pass. Further rounds pick up events that the
// earlier ones posted; use settle() for anything that depends on a timer.
void ShotProgram::processEvents(int rounds) {
    for (int i = 0; i < rounds; ++i)
        QApplication::processEvents();
}

void ShotProgram::closeForms() {
    CloseEveryForm();
}

// Close the forms first, as reportScreenRounds does, since both connections are released here. The
// result is the program's exit code for success.
int ShotProgram::finish() {
    MainConnection.reset();
    StatConnection.reset();
    return 0;
}

} // namespace tv
