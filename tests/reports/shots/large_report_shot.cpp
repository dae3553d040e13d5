// The yearly multiple-printer report of a large site, tried as a new user would: a year of jobs of 500 users in 20
// groups on 50 printers, GenerateCustomReport with every printer, group and box ticked; the report window shows
// page 1 (picture), goes to the last page (picture) and exports to PDF, then closes. The time from Generate to
// each step and the peak memory are printed, in English and in German. --generate writes the database into the
// output folder first (JOBS=n jobs, ten million by default) and leaves; a run without it uses that database, so
// its memory figure is the report's alone; --nopdf leaves the export out (it writes every page, a while at ten
// million jobs); PDFSECONDS=n cancels the export after n seconds and prints the pages written by then and their
// rate (no file is left). After the report window has closed, while the work tables are emptied, the main window
// is moved every half second: the moves and paints it got meanwhile are printed, and a picture of it is saved at
// its first paint there. Run it under a display (xvfb-run), with /usr/bin/time -v if wanted.
//   large_report_shot [--generate] [--nopdf] OUTPUT-FOLDER [JOBS=n] [PDFSECONDS=n] [LANGUAGE...]
#include "support/ShotSupport.h"
#include "reports/screen/ConsoleReports.h"

#include "core/PublicDec.h"
#include "reports/engine/CustomDataReport.h"
#include "reports/screen/RegisterReports.h"
#include "reports/viewer/ReportViewer.h"
#include "startup/frmMainMenu.h"
#include "windows/Forms.h"
#include "windows/Windows.h"
#include "windows/frmWaiting.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QProgressDialog>
#include <QTimer>
#include <chrono>
#include <sys/resource.h>

using namespace tv;

namespace {

using Steady = std::chrono::steady_clock;

double secondsSince(Steady::time_point t0) {
    return std::chrono::duration<double>(Steady::now() - t0).count();
}

// Counts the main window's moves and paints while the work tables are emptied; the first paint there is saved.
class EmptyingWatch : public QObject {
public:
    EmptyingWatch(const ShotProgram& shot, QWidget& main) : shot_(shot), main_(main) {
        main_.installEventFilter(this);
        QObject::connect(&mover_, &QTimer::timeout, [this] {
            main_.move(main_.pos() + QPoint(step_, 0));
            step_ = -step_;
            main_.update();
        });
    }
    void start(const QString& name) {
        name_ = name;
        moves_ = paints_ = 0;
        saved_ = false;
        t0_ = Steady::now();
        mover_.start(500);
    }
    void stop() {
        mover_.stop();
        std::printf("%s: the work tables were emptied in %.1f s after the window closed; meanwhile the main window "
                    "was moved %d times and painted %d times\n",
                    qPrintable(name_), std::chrono::duration<double>(Steady::now() - t0_).count(), moves_, paints_);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == &main_ && mover_.isActive()) {
            if (e->type() == QEvent::Move)
                ++moves_;
            if (e->type() == QEvent::Paint && ++paints_ == 2 && !saved_) {
                saved_ = true;
                QTimer::singleShot(0, [this] { shot_.save(main_, name_ + QStringLiteral("-main-while-emptying")); });
            }
        }
        return false;
    }

private:
    const ShotProgram& shot_;
    QWidget& main_;
    QTimer mover_;
    QString name_;
    int moves_ = 0, paints_ = 0, step_ = 40;
    bool saved_ = false;
    Steady::time_point t0_;
};

double peakMb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
}

// What the generator wrote, for the choices of a later run.
void writeInfo(const QString& path, const GeneratedJobs& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QStringList lines{QStringLiteral("first ") + data.firstStamp.toString(Qt::ISODate),
                      QStringLiteral("last ") + data.lastStamp.toString(Qt::ISODate)};
    for (const QString& p : data.printers)
        lines << QStringLiteral("printer ") + p;
    for (const QString& g : data.groups)
        lines << QStringLiteral("group ") + g;
    f.write(lines.join(QLatin1Char('\n')).toUtf8());
}

GeneratedJobs readInfo(const QString& path) {
    GeneratedJobs data;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return data;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString word = line.section(QLatin1Char(' '), 0, 0), rest = line.section(QLatin1Char(' '), 1);
        if (word == QLatin1String("first"))
            data.firstStamp = QDateTime::fromString(rest, Qt::ISODate);
        else if (word == QLatin1String("last"))
            data.lastStamp = QDateTime::fromString(rest, Qt::ISODate);
        else if (word == QLatin1String("printer"))
            data.printers << rest;
        else if (word == QLatin1String("group"))
            data.groups << rest;
    }
    return data;
}

} // namespace

int main(int argc, char** argv) {
    ShotProgram shot(argc, argv,
                     "large_report_shot [--generate] [--nopdf] OUTPUT-FOLDER [JOBS=n] [PDFSECONDS=n] [LANGUAGE...]");
    if (!shot.ok())
        return ShotProgram::kUsageExit;
    const int64_t jobs = shot.takeSetting(QStringLiteral("JOBS")).value_or(QStringLiteral("10000000")).toLongLong();
    const int pdfSeconds = shot.takeSetting(QStringLiteral("PDFSECONDS")).value_or(QStringLiteral("0")).toInt();
    const QString plog = shot.file(QStringLiteral("plog.mdb")), info = shot.file(QStringLiteral("plog.info"));
    if (shot.option(QStringLiteral("--generate"))) {
        const auto t0 = Steady::now();
        writeInfo(info, ShotProgram::generateSite(plog, reportSite(20260201, jobs)));
        std::printf("generated %lld jobs in %.0f s\n", static_cast<long long>(jobs), secondsSince(t0));
        return 0;
    }
    const GeneratedJobs data = readInfo(info);
    if (data.printers.isEmpty()) {
        std::printf("no database: run with --generate first\n");
        return ShotProgram::kFailedExit;
    }
    installPlatform(shot.basePlatform(std::make_unique<RealClock>()));
    RegisterWindows();
    RegisterReports();

    QString name;
    Steady::time_point t0;
    frmMainMenu& main = Forms::get<frmMainMenu>();
    main.show();
    EmptyingWatch watch(shot, main);
    SetShowReportFunction([&](ReportViewer& v) {
        v.show();
        ShotProgram::processEvents(10);
        const double first = secondsSince(t0);
        shot.save(v, name + QStringLiteral("-page1"));
        const auto l0 = Steady::now();
        v.setPage(v.pageCount());
        ShotProgram::processEvents(10);
        const double last = secondsSince(l0);
        shot.save(v, name + QStringLiteral("-last"));
        const auto p0 = Steady::now();
        // The export's progress window is cancelled after the time given, as an operator would; the pages it had
        // written by then give the rate.
        int pdfPages = -1;
        QTimer stop;
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, [&] {
            if (auto* progress = v.findChild<QProgressDialog*>(QStringLiteral("progress"))) {
                pdfPages = progress->value();
                progress->cancel();
            }
        });
        if (pdfSeconds > 0)
            stop.start(pdfSeconds * 1000);
        const bool written =
            !shot.option(QStringLiteral("--nopdf")) && v.exportPdf(shot.file(name + QStringLiteral(".pdf")));
        const double pdfTime = secondsSince(p0);
        std::printf("%s: %d pages; page 1 painted %.1f s after Generate, the last page %.2f s after asking, PDF %s in "
                    "%.0f s; peak memory so far %.0f MB\n",
                    qPrintable(name), v.pageCount(), first, last, written ? "written" : "not written", pdfTime,
                    peakMb());
        if (pdfPages >= 0)
            std::printf("%s: the export was cancelled after %d pages in %.0f s: %.0f pages a second\n",
                        qPrintable(name), pdfPages, pdfTime, pdfPages / std::max(pdfTime, 0.001));
        std::fflush(stdout);
        v.close();
        watch.start(name);
    });
    DBFolder = QDir(shot.out()).absolutePath() + QLatin1Char('/');
    MainConnection = JobGenerator::open(plog);
    for (const QString& language : shot.languages()) {
        if (!ShotProgram::useLanguage(language, true))
            return ShotProgram::kFailedExit;
        ReportRequest ch = EverythingTicked(data);
        TickEveryColumnAndTotal(ch);
        ch.pricingSelection = 0;
        name = language;
        ShotProgram::showReportWaiting();
        t0 = Steady::now();
        GenerateCustomReport(CustomReportView, ch);
        watch.stop();
        Forms::unload<frmWaiting>();
    }
    std::printf("peak memory %.0f MB\n", peakMb());
    return shot.finish();
}
