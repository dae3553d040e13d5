#pragma once
// The report screen's test world: plog.mdb from the templates as the main connection, printers and groups
// written by hand, the main window loaded with the report screen in it, and a recording stand-in for the report
// engine.
#include "support/TestEnv.h"
#include "support/TestRows.h"

#include "core/HandleError.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include "reports/engine/ReportRun.h"
#include "reports/screen/RegisterReportScreen.h"
#include "reports/screen/ReportLists.h"
#include "reports/screen/frmGenerateReports.h"
#include "startup/MenuScreens.h"
#include "reports/screen/frmPopUpDateSettings.h"
#include "startup/StartupHooks.h"
#include "startup/frmMainMenu.h"
#include "windows/Forms.h"
#include "windows/frmWaiting.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace tv::screentest {

// What the stand-in engine saw at each call.
struct EngineCall {
    QString entry; // "custom" or "group"
    int kind = -1;
    ReportChoices choices;
    bool mainEnabled = true;
    bool waitingShown = false;
    QString waitingText;
};

// Collects the failures that QAbstractItemModelTester reports as warnings.
class ModelCheck {
public:
    ModelCheck() {
        failures().clear();
        previous_ = qInstallMessageHandler(&ModelCheck::handler);
    }
    ~ModelCheck() { qInstallMessageHandler(previous_); }
    ModelCheck(const ModelCheck&) = delete;
    ModelCheck& operator=(const ModelCheck&) = delete;

    void watch(QAbstractItemModel* m) {
        testers_.push_back(
            std::make_unique<QAbstractItemModelTester>(m, QAbstractItemModelTester::FailureReportingMode::Warning));
    }
    static QStringList& failures() {
        static QStringList f;
        return f;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
        if (type != QtDebugMsg && QLatin1String(ctx.category ? ctx.category : "").contains(QLatin1String("modeltest")))
            failures() << msg;
    }
    QtMessageHandler previous_ = nullptr;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers_;
};

class ReportScreenTest : public EnvTest {
protected:
    std::vector<EngineCall> calls;
    // Run by the stand-in engine during its call (to throw, or to close the windows as the engine may).
    std::function<void()> duringCall;

    void SetUp() override {
        ASSERT_TRUE(env.installDatabases());
        DBFolder = env.dbFolder();
        env.openMainConnection();
        UnhandledErrorCount = 0;
        RegisterReportScreen(recordingEngine());
        // The memorize pop-up is modal: unless a test answers it, it is closed at once.
        env.modals().answer<frmPopUpDateSettings>([](frmPopUpDateSettings& p) { p.cmdExitPopUp_Click(); });
    }

    void TearDown() override {
        RegisterReportScreen();
        for (Form* f : Forms::loadedForms()) {
            f->widget()->hide();
            Forms::unload(*f);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SelectNoPricingHook = nullptr;
        LanguageName = QStringLiteral("English");
        TranslationActive = false;
        TranslationEntries.clear();
        TranslatedMessages.clear();
        DefaultDateType = 0;
        DefaultStartDaysAgo = 0;
        DefaultEndDaysAgo = 0;
        MainConnection.reset();
        UnhandledErrorCount = 0;
    }

    // A stand-in engine that records each call (see record).
    ReportEngineCalls recordingEngine() {
        ReportEngineCalls calls;
        calls.customReport = [this](int kind, const ReportChoices& c) { record("custom", kind, c); };
        calls.groupReport = [this](const ReportChoices& c) { record("group", -1, c); };
        return calls;
    }

    void record(const char* entry, int kind, const ReportChoices& c) {
        EngineCall call;
        call.entry = QString::fromLatin1(entry);
        call.kind = kind;
        call.choices = c;
        call.mainEnabled = Forms::mainForm() && Forms::mainForm()->widget()->isEnabled();
        call.waitingShown = Forms::isLoaded<frmWaiting>() && Forms::get<frmWaiting>().isVisible();
        if (Forms::isLoaded<frmWaiting>())
            call.waitingText = Forms::get<frmWaiting>().lblInfo->text();
        calls.push_back(std::move(call));
        if (duringCall)
            duringCall();
    }

    // The main window with the report screen in it, as the console opens it; the window active, so keys and
    // focus behave as for the operator.
    frmGenerateReports& open() {
        frmMainMenu& main = Forms::get<frmMainMenu>();
        main.show();
        QApplication::setActiveWindow(&main);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
        return screen();
    }
    frmGenerateReports& screen() { return Forms::get<frmGenerateReports>(); }

    void exec(const QString& sql, const QVariantList& values = {}) {
        db::Command cmd(*MainConnection, sql);
        for (int i = 0; i < values.size(); ++i)
            cmd.bind(i, values[i]);
        cmd.execute();
    }
    void addPrinter(const QString& name, int conditions = 1) {
        for (int i = 1; i <= conditions; ++i)
            WriteCondition(*MainConnection, name, i);
    }
    // A group row in the table its kind lives in.
    void addGroup(const QString& stored) {
        const bool custom = stored.startsWith(QLatin1String("<Cus")) || stored.startsWith(QLatin1String("<Spe"));
        exec(custom ? QStringLiteral("Insert into CustomGroups (GroupName) Values (?)")
                    : QStringLiteral("Insert into GlobalGroups (GroupName) Values (?)"),
             {stored});
    }

    // A list's items as "text|picture|key".
    static QStringList listed(const ReportCheckListModel& m) {
        QStringList out;
        for (const groups::GroupItem& i : m.items())
            out << i.text + QLatin1Char('|') + QString::number(i.picture) + QLatin1Char('|') + i.key;
        return out;
    }
    // The rows that are checked, and whether each checked row (and only it) is bold.
    static std::vector<int> checkedRows(const ReportCheckListModel& m) {
        std::vector<int> out;
        for (int r = 0; r < m.rowCount(); ++r) {
            EXPECT_EQ(m.isChecked(r), m.data(m.index(r), Qt::FontRole).value<QFont>().bold()) << "row " << r;
            if (m.isChecked(r))
                out.push_back(r);
        }
        return out;
    }
    // Error codes written to the event log, "FGR:11:N35602" and so on.
    QStringList errorCodes() { return ErrorCodes(env.eventLog()); }
    QStringList messages() {
        QStringList out;
        for (const PromptRecord& r : env.prompts().records())
            out << r.text;
        return out;
    }

    // Clicks an entry of a list view on its text, or on its check box.
    static void clickEntry(QListView* v, int row, bool onCheckBox = false) {
        const QRect r = v->visualRect(v->model()->index(row, 0));
        const QPoint at = onCheckBox ? QPoint(r.left() + 10, r.center().y()) : QPoint(r.right() - 4, r.center().y());
        QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
};

} // namespace tv::screentest
