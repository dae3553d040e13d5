#include "ShotSupport.h"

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

#include <QDir>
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

ShotProgram::ShotProgram(int& argc, char** argv, const char* usage)
    : app_(argc, argv), root_(dir_.path() + QLatin1Char('/')) {
    const QString u = QString::fromLatin1(usage);
    QStringList known;
    for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral("\\[(--[a-z-]+)\\]")).globalMatch(u))
        known << m.captured(1);
    QStringList args = app_.arguments().mid(1);
    for (const QString& o : known)
        if (args.removeAll(o) > 0)
            options_ << o;
    const bool moreWords = u.contains(QLatin1String("[LANGUAGE...]"));
    ok_ = !args.isEmpty() && (moreWords || args.size() == 1);
    if (!ok_) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return;
    }
    out_ = args.takeFirst();
    words_ = args;
    QDir().mkpath(out_);
}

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
    QFile::remove(to);
    QFile::copy(QStringLiteral(TV_BIN_DIR "/") + QLatin1String(name), to);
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

GeneratedJobs ShotProgram::generateSite(const QString& path, const JobGeneratorOptions& options) {
    JobGenerator::createDatabase(path);
    const std::unique_ptr<db::Connection> c = JobGenerator::open(path);
    return JobGenerator(options).fill(*c);
}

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
    w.grab().save(png);
    return png;
}

void ShotProgram::saveAndTell(QWidget& w, const QString& name) const {
    const QString png = save(w, name);
    std::printf("%s: %dx%d \"%s\"\n", qPrintable(png), w.width(), w.height(), qPrintable(w.windowTitle()));
}

void ShotProgram::saveReport(ReportViewer& v, const QString& name) const {
    save(v, name);
    const QString pdf = file(name + QStringLiteral(".pdf"));
    const bool written = v.exportPdf(pdf);
    std::printf("%s: report window %dx%d \"%s\", %d pages, PDF %s\n", qPrintable(pdf), v.width(), v.height(),
                qPrintable(v.windowTitle()), v.pageCount(), written ? "written" : "FAILED");
}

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
    auto boxes = std::make_shared<int>(0);
    return watchMessageBoxes([this, boxes](QMessageBox& box) {
        saveAndTell(box, QStringLiteral("%1-box%2").arg(LanguageName).arg(++*boxes));
        QPushButton* def = box.defaultButton();
        box.done(def ? box.standardButton(def) : QMessageBox::Yes);
    });
}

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

void ShotProgram::settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

void ShotProgram::processEvents(int rounds) {
    for (int i = 0; i < rounds; ++i)
        QApplication::processEvents();
}

void ShotProgram::closeForms() {
    CloseEveryForm();
}

int ShotProgram::finish() {
    MainConnection.reset();
    StatConnection.reset();
    return 0;
}

} // namespace tv
