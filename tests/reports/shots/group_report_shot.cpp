// Runs the three group reports as the console does (GenerateGroupReport) on a generated site: several groups,
// printers and users, about three pages of full detail for the busiest printer. Each report window is saved as
// a picture and exported to PDF in the folder given, in English and in German, the full detail also in
// landscape (other languages when named after the folder). Run it under a display (xvfb-run) and look at the pictures
// and the PDF pages. "seed=N" and "jobs=N" after the folder generate another site; a page whose body ends with a
// group heading is named, to find the page foot to look at.
#include "support/FakeServiceManager.h"
#include "support/Fakes.h"
#include "support/JobGenerator.h"
#include "core/Database.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include "reports/engine/GroupReports.h"
#include "reports/engine/kit/ReportViewer.h"
#include "windows/QtPlatform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace tv;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: group_report_shot OUTPUT-FOLDER [LANGUAGE...]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');

    auto p = std::make_unique<Platform>();
    p->programFolder = QStringLiteral(TV_BIN_DIR "/");
    p->settings =
        std::make_unique<FileSettingsStore>(folder + QStringLiteral("machine/"), folder + QStringLiteral("user/"));
    p->clock = std::make_unique<VirtualClock>();
    p->prompts = std::make_unique<QtPrompts>();
    p->programEnd = std::make_unique<FakeProgramEnd>();
    p->eventLog = std::make_unique<RecordingEventLog>();
    p->services = std::make_unique<FakeServiceManager>();
    installPlatform(std::move(p));
    MachineName = QStringLiteral("PRINTSRV");
    EscapedMachineName = MachineName;

    JobGeneratorOptions o;
    o.seed = 21;
    o.jobs = 100;
    QStringList args;
    for (int i = 2; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("seed=")))
            o.seed = a.mid(5).toUInt();
        else if (a.startsWith(QLatin1String("jobs=")))
            o.jobs = a.mid(5).toInt();
        else
            args << a;
    }
    o.printers = 3;
    o.users = 8;
    o.groups = 4;
    o.days = 7;
    o.firstDay = QDate(2026, 3, 2);
    o.secondGroupShare = 0.25;
    o.quotedNames = true;
    GeneratedJobs data;
    {
        JobGenerator::createDatabase(folder + QStringLiteral("plog.mdb"));
        auto c = JobGenerator::open(folder + QStringLiteral("plog.mdb"));
        data = JobGenerator(o).fill(*c);
    }
    QFile::copy(QStringLiteral(TV_BIN_DIR "/tstat.mdb"), folder + QStringLiteral("stat.mdb"));
    QFile::setPermissions(folder + QStringLiteral("stat.mdb"), QFile::ReadOwner | QFile::WriteOwner);
    DBFolder = folder;
    OpenDatabase();

    // The printer with the most jobs, as the screen lists it (with trailing blanks).
    QString printer;
    {
        db::Recordset rs = MainConnection->query(
            QStringLiteral("SELECT PrinterUsed, COUNT(*) FROM PrintJobs GROUP BY PrinterUsed ORDER BY 2 DESC"));
        printer = rs.getText(0);
        std::printf("printer \"%s\": %lld jobs\n", qPrintable(printer), static_cast<long long>(rs.getInt64(1)));
    }

    QString name;
    SetShowReportFunction([&](ReportViewer& v) {
        v.show();
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        const QString base = out + QLatin1Char('/') + name;
        v.grab().save(base + QStringLiteral(".png"));
        const bool pdf = v.exportPdf(base + QStringLiteral(".pdf"));
        std::printf("%s: window %dx%d \"%s\", %d pages, pdf %s\n", qPrintable(base), v.width(), v.height(),
                    qPrintable(v.windowTitle()), v.pageCount(), pdf ? "written" : "FAILED");
        const ReportLayout& l = v.layout();
        for (int page = 1; page < l.pageCount(); ++page) {
            const ReportBand* last = nullptr;
            for (const ReportPlacement& pl : l.page(page))
                if (l.design().bands[pl.band].Kind != BandKind::PageFooter)
                    last = &l.design().bands[pl.band];
            if (last && last->Kind == BandKind::GroupHeader)
                std::printf("  page %d ends with the heading %s\n", page, qPrintable(last->Name));
        }
        v.close();
    });

    QStringList languages{QStringLiteral("English"), QStringLiteral("German")};
    if (!args.isEmpty())
        languages = args;
    for (const QString& language : languages) {
        LanguageName = language;
        if (!LoadTranslation(LanguageName))
            return 1;
        const char* kinds[] = {"full", "members", "groups"};
        for (int kind = 0; kind < 4; ++kind) {
            ReportChoices ch;
            ch.tbsReportTypes = 1;
            ch.cbPrinterSelection = printer + QStringLiteral("   ");
            for (const QString& g : data.groups)
                ch.lvGroups[0].push_back({g, g, g != QLatin1String("<Special> Everyone")});
            ch.dtpStartDate[0] = data.firstStamp;
            ch.dtpEndDate[0] = data.lastStamp;
            ch.optGroupReportType[size_t(kind % 3)] = true;
            ch.optLandscape = kind == 3;
            name = QStringLiteral("%1-%2%3").arg(language, QLatin1String(kinds[kind % 3]),
                                                 kind == 3 ? QStringLiteral("-landscape") : QString());
            GenerateGroupReport(ch);
        }
    }
    MainConnection.reset();
    StatConnection.reset();
    return 0;
}
