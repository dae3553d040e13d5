// Runs the multiple-printer report's export as an operator would, with the console's dialogs: a generated
// database, GenerateCustomReport with output kinds CSV and XML, the save dialog answered, an invalid name tried
// once, the offer of a new default folder answered. Pictures of every dialog and the exported files are saved in
// English and in German. Run it under a display (xvfb-run) and look at them.
//   export_shot OUTPUT-FOLDER
#include "support/Fakes.h"
#include "support/JobGenerator.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include "platform/SettingsStore.h"
#include "reports/engine/PricedJobExport.h"
#include "reports/engine/RegisterReports.h"
#include "reports/engine/modSaveDialog.h"
#include "startup/CommonDialog.h"
#include "windows/Forms.h"
#include "windows/QtPlatform.h"
#include "windows/Windows.h"
#include "windows/frmWaiting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <functional>

using namespace tv;

namespace {

QString g_out;

// What to do with each modal window as it comes: its picture's name (empty for none) and the answer.
struct Step {
    QString picture;
    std::function<void(QWidget*)> answer;
};
std::deque<Step> g_steps;
QPointer<QWidget> g_last;

void answerModals() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w == g_last || g_steps.empty())
        return;
    g_last = w;
    const Step s = g_steps.front();
    g_steps.pop_front();
    QTimer::singleShot(500, w, [w, s] {
        if (!s.picture.isEmpty()) {
            w->grab().save(g_out + QLatin1Char('/') + s.picture + QStringLiteral(".png"));
            std::printf("%s: \"%s\"\n", qPrintable(s.picture), qPrintable(w->windowTitle()));
        }
        s.answer(w);
    });
}

std::function<void(QWidget*)> chooseFile(const QString& path) {
    return [path](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d) {
            std::printf("expected the save dialog, found %s\n", w->metaObject()->className());
            return;
        }
        // Typed into the name box, as an operator would.
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) {
            std::printf("the save dialog has no name box\n");
            return;
        }
        name->setText(path);
        QMetaObject::invokeMethod(d, "accept");
    };
}

std::function<void(QWidget*)> press(QMessageBox::StandardButton b) {
    return [b](QWidget* w) {
        auto* m = qobject_cast<QMessageBox*>(w);
        if (!m || !m->button(b)) {
            std::printf("expected a message box, found %s\n", w->metaObject()->className());
            return;
        }
        std::printf("  text: %s\n", qPrintable(m->text().replace(QLatin1Char('\n'), QLatin1Char('|'))));
        m->button(b)->click();
    };
}

void printHead(const QString& path, int lines) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::printf("%s: MISSING\n", qPrintable(path));
        return;
    }
    std::printf("%s (%lld bytes):\n", qPrintable(path), static_cast<long long>(f.size()));
    for (int i = 0; i < lines && !f.atEnd(); ++i)
        std::printf("  %s\n", f.readLine().trimmed().left(300).constData());
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: export_shot OUTPUT-FOLDER\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString home = folder + QStringLiteral("home/");
    const QString exports = home + QStringLiteral("Exports/");
    QDir().mkpath(exports);
    qputenv("HOME", home.chopped(1).toUtf8());

    auto p = std::make_unique<Platform>();
    p->programFolder = QStringLiteral(TV_BIN_DIR "/");
    p->settings =
        std::make_unique<FileSettingsStore>(folder + QStringLiteral("machine/"), folder + QStringLiteral("user/"));
    p->clock = std::make_unique<RealClock>();
    p->prompts = std::make_unique<QtPrompts>();
    p->programEnd = std::make_unique<FakeProgramEnd>();
    p->eventLog = std::make_unique<RecordingEventLog>();
    installPlatform(std::move(p));
    RegisterWindows();
    RegisterReports();
    // The console passes the main window's dialog; this program its own, which keeps its state between runs alike.
    CommonDialog dlgSavePrint;
    CustomReportOutput.exportFile = [&](CustomReportRun& run) { ExportCustomReport(run, dlgSavePrint); };

    DBFolder = folder;
    const QString plog = folder + QStringLiteral("plog.mdb");
    JobGenerator::createDatabase(plog);
    GeneratedJobs data;
    {
        JobGeneratorOptions o;
        o.seed = 7;
        o.jobs = 18;
        o.printers = 2;
        o.users = 4;
        o.groups = 2;
        o.days = 3;
        o.firstDay = QDate(2026, 3, 2);
        o.quotedNames = true;
        const std::unique_ptr<db::Connection> c = JobGenerator::open(plog);
        data = JobGenerator(o).fill(*c);
    }
    MainConnection = JobGenerator::open(plog);

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, answerModals);
    poll.start(200);

    for (const char* language : {"English", "German"}) {
        LanguageName = QLatin1String(language);
        if (!LoadTranslation(LanguageName))
            return 1;
        QLocale::setDefault(LanguageName == QLatin1String("German") ? QLocale(QLocale::German, QLocale::Germany)
                                                                    : QLocale(QLocale::English, QLocale::UnitedStates));
        settingsStore().deleteKey(RegRoot::CurrentUser, ExportOptionsKey());
        ReportChoices ch = EverythingTicked(data);
        ch.PricingSelection = 0;
        const QString L = QLatin1String(language);
        const QString csv = exports + L + QStringLiteral("-jobs.csv");
        const QString xml = exports + L + QStringLiteral("-jobs.xml");
        QFile::remove(csv);
        QFile::remove(xml);

        // CSV: the dialog at the home folder, a name without extension in another folder, the offer taken.
        g_steps = {{L + QStringLiteral("-save-dialog-csv"), chooseFile(exports + L + QStringLiteral("-jobs"))},
                   {L + QStringLiteral("-offer"), press(QMessageBox::Yes)}};
        frmWaiting& w = Forms::get<frmWaiting>();
        w.lblInfo->setText(Translate(242, QStringLiteral("Report is being generated.  This may take a moment.")));
        w.show();
        GenerateCustomReport(CustomReportCsv, ch);
        std::printf("%s waiting window after CSV: %s\n", language,
                    qPrintable(Forms::get<frmWaiting>().lblInfo->text().replace(QLatin1Char('\n'), QLatin1Char('|'))));
        Forms::unload<frmWaiting>();

        // XML: the dialog at the saved folder; an invalid name first, then the home folder, a file in the saved
        // folder, and the offer declined.
        g_steps = {{L + QStringLiteral("-save-dialog-xml"), chooseFile(exports + QStringLiteral("bad:name"))},
                   {L + QStringLiteral("-invalid-path"), press(QMessageBox::Yes)},
                   {L + QStringLiteral("-save-dialog-reopened"), chooseFile(xml)},
                   {QString(), press(QMessageBox::No)}};
        Forms::get<frmWaiting>().show();
        GenerateCustomReport(CustomReportXml, ch);
        Forms::unload<frmWaiting>();

        std::printf("%s: files in the export folder: %s; chosen last: %s\n", language,
                    qPrintable(QDir(exports).entryList(QDir::Files).join(QStringLiteral(", "))),
                    qPrintable(dlgSavePrint.FileName));
        for (const QString& e : static_cast<RecordingEventLog&>(*platform().eventLog).texts())
            std::printf("  logged: %s\n", qPrintable(e.left(300)));
        printHead(csv, 4);
        printHead(xml, 3);
        QFile::copy(csv, g_out + QLatin1Char('/') + L + QStringLiteral("-jobs.csv"));
        QFile::copy(xml, g_out + QLatin1Char('/') + L + QStringLiteral("-jobs.xml"));
        if (!g_steps.empty())
            std::printf("%s: %d dialogs did not come\n", language, int(g_steps.size()));
    }
    MainConnection.reset();
    return 0;
}
