#pragma once
// The group reports' test world: the engine's fixture with a context whose windows are a log of events, the
// real OpenDatabase, and a record of every report shown (its design as shown and what its pages draw).
#include "ReportsFixture.h"

#include "core/Database.h"
#include "core/ReusableCode.h"
#include "reports/engine/GroupReports.h"
#include "reports/kit/ReportFormats.h"
#include "reports/kit/ReportRenderer.h"
#include "reports/viewer/ReportViewer.h"
#include "reports/kit/deSQL.h"

namespace tv::reporttest {

inline const QString kLaser = QStringLiteral("Laser 'A");
inline const QString kArt = QStringLiteral("<Custom>Art");
inline const QString kSales = QStringLiteral("<Global>Sales");
inline const QString kEmpty = QStringLiteral("<Local> Empty");
inline const QDate kFrom(2024, 3, 1), kTo(2024, 3, 3);

class GroupReportTest : public ReportsTest {
protected:
    struct Shown {
        QString caption;
        ReportDesign design; // as shown, after the title and the landscape changes
        int pageCount = 0;
        QSize size; // the window's, in pixels
        std::vector<RecordedControl> items;
        bool environmentOpen = false; // the report's connection while it is shown
    };
    std::vector<Shown> shown;
    QStringList events;
    GroupReportContext cx;

    void SetUp() override {
        ReportsTest::SetUp();
        savedPrinter_ = DefaultPrinterPageSize;
        DefaultPrinterPageSize = [] { return std::optional<QPageSize>(QPageSize(QPageSize::Letter)); };
        savedShow_ = SetShowReportFunction([this](ReportViewer& v) {
            events << QStringLiteral("show");
            Shown s;
            s.caption = v.windowTitle();
            s.design = v.layout().design();
            s.pageCount = v.layout().pageCount();
            s.size = v.size();
            s.items = RecordReport(v.layout(), usLocale());
            s.environmentOpen = ReportDataEnvironment && ReportDataEnvironment->conSQL.isOpen();
            shown.push_back(std::move(s));
        });
        static_cast<ReportUi&>(cx.ui) = ui;
        cx.ui.enableMainWindow = [this] { events << QStringLiteral("enable"); };
        cx.ui.unloadWaitingWindow = [this] { events << QStringLiteral("unloadWaiting"); };
        cx.ui.focusMainWindow = [this] { events << QStringLiteral("focus"); };
        cx.ui.moveWaitingToMainWindow = [this] { events << QStringLiteral("moveWaiting"); };
        cx.mainConnection = [] { return MainConnection; };
        cx.reopenMainConnection = [this] {
            events << QStringLiteral("OpenDatabase");
            OpenDatabase();
        };
        cx.databaseFolder = env.dbFolder();
        cx.screen = {1280 * 15.0, 1024 * 15.0};
    }
    void TearDown() override {
        SetShowReportFunction(savedShow_);
        DefaultPrinterPageSize = savedPrinter_;
        ReportDataEnvironment.reset();
        ReportsTest::TearDown();
    }

    static QLocale usLocale() { return QLocale(QLocale::English, QLocale::UnitedStates); }

    // A job with its time stamp in seconds, so the jobs sort by time.
    void job(const QString& uid, const QString& printer, const QString& user, const QString& stamp, int64_t pages = 1) {
        addJob(uid, printer, user, stamp, pages);
        db::Command set(*c, QStringLiteral("UPDATE PrintJobs SET PTimeStamp = ? WHERE UID = ?"));
        set.bind(0, int64_t(db::dateTimeFromText(stamp).toSecsSinceEpoch())).bind(1, uid);
        set.execute();
    }

    // The small site: "Laser 'A" at 0.10 a page; ann and bob in Art, bob and cy in Sales, dee alone in Empty;
    // bob's job recorded twice; jobs just outside the range, on another printer and of dee elsewhere.
    void smallSite() {
        addCondition(kLaser, 1, -9, -9, -9, 0, 0.10);
        const std::pair<QString, const char*> members[] = {
            {kArt, "ann"}, {kArt, "bob"}, {kSales, "bob"}, {kSales, "cy"}, {kEmpty, "dee"}};
        for (const auto& [g, u] : members)
            addMember(g, QString::fromLatin1(u));
        job(QStringLiteral("A1"), kLaser, QStringLiteral("ann"), QStringLiteral("2024-03-01 00:00:00"), 12345);
        job(QStringLiteral("A2"), kLaser, QStringLiteral("ann"), QStringLiteral("2024-03-03 23:59:59"));
        job(QStringLiteral("B1"), kLaser, QStringLiteral("bob"), QStringLiteral("2024-03-02 10:00:00"), 3);
        job(QStringLiteral("B1"), kLaser, QStringLiteral("bob"), QStringLiteral("2024-03-02 10:00:00"), 3);
        job(QStringLiteral("C1"), kLaser, QStringLiteral("cy"), QStringLiteral("2024-03-02 11:00:00"), 5);
        job(QStringLiteral("X1"), kLaser, QStringLiteral("ann"), QStringLiteral("2024-03-04 00:00:00"));
        job(QStringLiteral("X2"), QStringLiteral("Laser B"), QStringLiteral("ann"),
            QStringLiteral("2024-03-02 09:00:00"));
        job(QStringLiteral("X3"), QStringLiteral("Laser B"), QStringLiteral("dee"),
            QStringLiteral("2024-03-02 09:00:00"));
        job(QStringLiteral("X4"), kLaser, QStringLiteral("ann"), QStringLiteral("2024-02-29 23:59:59"));
    }

    // The first tab: the printer as listed, these groups ticked, one kind set.
    static ReportChoices firstTab(const QString& printer, const QStringList& groups, int kind, QDate from = kFrom,
                                  QDate to = kTo) {
        ReportChoices ch;
        ch.tbsReportTypes = 1;
        ch.cbPrinterSelection = printer;
        for (const QString& g : groups)
            ch.lvGroups[0].push_back({g, g, true});
        ch.dtpStartDate[0] = QDateTime(from, QTime(9, 30));
        ch.dtpEndDate[0] = QDateTime(to, QTime(17, 45));
        if (kind >= 0)
            ch.optGroupReportType[size_t(kind)] = true;
        return ch;
    }

    bool run(const ReportChoices& ch) {
        const bool ok = RunGroupReport(ch, cx);
        c = MainConnection.get(); // the report opened a new one
        return ok;
    }

    // What a shown report draws, one line per band as placed: "Band: text | text", empty texts and lines left out.
    static QStringList transcript(const Shown& s) {
        QStringList out;
        QString band;
        QStringList texts, seen;
        int page = 0;
        auto flush = [&] {
            if (!band.isEmpty())
                out << band + QStringLiteral(": ") + texts.join(QStringLiteral(" | "));
            texts.clear();
            seen.clear();
        };
        for (const RecordedControl& r : s.items) {
            if (r.text.isEmpty())
                continue;
            if (r.band != band || r.page != page || seen.contains(r.control)) {
                flush();
                band = r.band;
                page = r.page;
            }
            seen << r.control;
            texts << r.text;
        }
        flush();
        return out;
    }
    // The texts of one control, page by page.
    static QStringList texts(const Shown& s, const QString& control) {
        QStringList out;
        for (const RecordedControl& r : s.items)
            if (r.control == control)
                out << r.text;
        return out;
    }
    // A job's date as the report shows it.
    static QString shownDate(const QString& stamp) {
        return FormatReportValue(ReportValue::ofDateTime(db::dateTimeFromText(stamp)), QString(), usLocale());
    }

private:
    ShowReportFunction savedShow_;
    std::function<std::optional<QPageSize>()> savedPrinter_;
};

} // namespace tv::reporttest
