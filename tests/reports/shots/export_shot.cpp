// Runs the multiple-printer report's export as an operator would, with the console's dialogs: a generated
// database, GenerateCustomReport with output kinds CSV and XML, the save dialog answered, an invalid name tried
// once, the offer of a new default folder answered. Pictures of every dialog and the exported files are saved in
// English and in German. Run it under a display (xvfb-run) and look at them.
//   export_shot OUTPUT-FOLDER
#include "support/Fakes.h"
#include "support/ShotSupport.h"
#include "reports/screen/ConsoleReports.h"
#include "core/PublicDec.h"
#include "platform/Platform.h"
#include "platform/SettingsStore.h"
#include "reports/engine/PricedJobExport.h"
#include "reports/screen/RegisterReports.h"
#include "reports/screen/modSaveDialog.h"
#include "windows/CommonDialog.h"
#include "windows/Forms.h"
#include "windows/Windows.h"
#include "windows/frmWaiting.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <functional>

using namespace tv;

namespace {

// What to do with each modal window as it comes: its picture's name (empty for none) and the answer.
struct Step {
    QString picture;
    std::function<void(QWidget*)> answer;
};
std::deque<Step> g_steps;
QPointer<QWidget> g_last;

void answerModal(const ShotProgram& shot, QWidget* w) {
    if (w == g_last || g_steps.empty())
        return;
    g_last = w;
    const Step s = g_steps.front();
    g_steps.pop_front();
    QTimer::singleShot(500, w, [&shot, w, s] {
        if (!s.picture.isEmpty())
            shot.saveAndTell(*w, s.picture);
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
    ShotProgram shot(argc, argv, "export_shot OUTPUT-FOLDER");
    if (!shot.ok())
        return ShotProgram::kUsageExit;
    const QString folder = shot.root();
    const QString home = folder + QStringLiteral("home/");
    const QString exports = home + QStringLiteral("Exports/");
    QDir().mkpath(exports);
    qputenv("HOME", home.chopped(1).toUtf8());

    installPlatform(shot.basePlatform(std::make_unique<RealClock>()));
    RegisterWindows();
    RegisterReports();
    // The console passes the main window's dialog; this program its own, which keeps its state between runs alike.
    CommonDialog dlgSavePrint;
    CustomReportOutput.exportFile = [&](CustomReportRun& run) { ExportCustomReport(run, dlgSavePrint); };

    DBFolder = folder;
    const QString plog = folder + QStringLiteral("plog.mdb");
    JobGeneratorOptions o = ShotProgram::smallSite();
    o.quotedNames = true;
    const GeneratedJobs data = ShotProgram::generateSite(plog, o);
    MainConnection = JobGenerator::open(plog);

    shot.watchModals(200, [&shot](QWidget* w) { answerModal(shot, w); });

    for (const QString& L : shot.languages()) {
        if (!ShotProgram::useLanguage(L, true))
            return ShotProgram::kFailedExit;
        settingsStore().deleteKey(RegRoot::CurrentUser, ExportOptionsKey());
        ReportRequest ch = EverythingTicked(data);
        ch.pricingSelection = 0;
        const QString csv = exports + L + QStringLiteral("-jobs.csv");
        const QString xml = exports + L + QStringLiteral("-jobs.xml");
        QFile::remove(csv);
        QFile::remove(xml);

        // CSV: the dialog at the home folder, a name without extension in another folder, the offer taken.
        g_steps = {{L + QStringLiteral("-save-dialog-csv"), chooseFile(exports + L + QStringLiteral("-jobs"))},
                   {L + QStringLiteral("-offer"), press(QMessageBox::Yes)}};
        ShotProgram::showReportWaiting();
        GenerateCustomReport(CustomReportCsv, ch);
        std::printf("%s waiting window after CSV: %s\n", qPrintable(L),
                    qPrintable(Forms::get<frmWaiting>().lblInfo->text().replace(QLatin1Char('\n'), QLatin1Char('|'))));
        Forms::unload<frmWaiting>();

        // XML: the dialog at the saved folder; a name with quotes in a folder that does not exist and an invalid
        // name first, then the home folder, a file in the saved folder, and the offer declined.
        g_steps = {
            {L + QStringLiteral("-save-dialog-quoted"), chooseFile(exports + QStringLiteral("sub/my \"best\" report"))},
            {L + QStringLiteral("-quoted-refused"), press(QMessageBox::Yes)},
            {L + QStringLiteral("-save-dialog-xml"), chooseFile(exports + QStringLiteral("bad:name"))},
            {L + QStringLiteral("-invalid-path"), press(QMessageBox::Yes)},
            {L + QStringLiteral("-save-dialog-reopened"), chooseFile(xml)},
            {QString(), press(QMessageBox::No)}};
        Forms::get<frmWaiting>().show();
        GenerateCustomReport(CustomReportXml, ch);
        Forms::unload<frmWaiting>();

        std::printf("%s: files in the export folder: %s; chosen last: %s\n", qPrintable(L),
                    qPrintable(QDir(exports).entryList(QDir::Files).join(QStringLiteral(", "))),
                    qPrintable(dlgSavePrint.FileName));
        for (const QString& e : static_cast<RecordingEventLog&>(*platform().eventLog).texts())
            std::printf("  logged: %s\n", qPrintable(e.left(300)));
        printHead(csv, 4);
        printHead(xml, 3);
        QFile::copy(csv, shot.file(L + QStringLiteral("-jobs.csv")));
        QFile::copy(xml, shot.file(L + QStringLiteral("-jobs.xml")));
        if (!g_steps.empty())
            std::printf("%s: %d dialogs did not come\n", qPrintable(L), int(g_steps.size()));
    }
    return shot.finish();
}
