// The report screen's lists with a large directory: 20,000 per-user groups in both group lists and 500 printers
// (three price conditions each) in the printer list and the combo box, filled with the screen shown on its
// multiple-printer tab and laid out. The limit is three times the time of reading the same rows into strings
// directly on the sqlite3 C API.
#include "BenchSupport.h"

#include "windows/Forms.h"
#include "core/PublicDec.h"
#include "platform/Db.h"
#include "platform/Platform.h"
#include "platform/System.h"
#include "reports/screen/ReportLists.h"
#include "reports/screen/frmGenerateReports.h"

#include <QApplication>
#include <QComboBox>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

using namespace tv::bench;

constexpr int kUsers = 20000;
constexpr int kPrinters = 500;
constexpr int kCustomGroups = 20;
constexpr int kGroups = kUsers + kCustomGroups + 1; // and "<Special> Everyone"

const char* const kPrinterQuery = "Select distinct PrinterName from PrintCost order by PrinterName";
const char* const kGroupQueries[] = {"Select GroupName from CustomGroups order by GroupName",
                                     "Select Distinct GroupName from GlobalGroups order by GroupName"};

struct World {
    QTemporaryDir dir;
    QString path;

    World() {
        auto p = std::make_unique<tv::Platform>();
        p->eventLog = std::make_unique<FatalLog>();
        p->clock = std::make_unique<tv::VirtualClock>();
        tv::installPlatform(std::move(p));
        path = dir.path() + QStringLiteral("/plog.mdb");
        writeTemplate(path);
        openMainConnection(path);
        tv::db::Connection& c = *tv::MainConnection;
        tv::db::Transaction tx(c);
        tv::db::Command user(c, QStringLiteral("Insert into GlobalGroups (GroupName) Values (?)"));
        for (int i = 0; i < kUsers; ++i)
            user.bind(0, QStringLiteral("<Users> user%1").arg(i, 5, 10, QLatin1Char('0'))).execute();
        tv::db::Command custom(c, QStringLiteral("Insert into CustomGroups (GroupName) Values (?)"));
        custom.bind(0, QStringLiteral("<Special> Everyone")).execute();
        for (int i = 0; i < kCustomGroups; ++i)
            custom.bind(0, QStringLiteral("<Custom>team%1").arg(i, 2, 10, QLatin1Char('0'))).execute();
        tv::db::Command cost(c, QStringLiteral("Insert into PrintCost (PrinterName, PricePerPage, Monitored, PColor, "
                                               "PSize, PTray, PResolution, ClrsAvail, POrder) Values (?, 0.05, -1, "
                                               "-9, -9, -9, 0, 3, ?)"));
        for (int i = 0; i < kPrinters; ++i)
            for (int order = 1; order <= 3; ++order)
                cost.bind(0, QStringLiteral("Printer %1").arg(i, 3, 10, QLatin1Char('0'))).bind(1, order).execute();
        tx.commit();
    }
};

World& world() {
    static World w;
    return w;
}

// The screen shown on its multiple-printer tab, as the operator has it.
tv::frmGenerateReports& shownScreen() {
    world();
    tv::frmGenerateReports& s = tv::Forms::get<tv::frmGenerateReports>();
    if (!s.isVisible()) {
        s.SelectTab(2);
        s.show();
        QApplication::processEvents();
    }
    return s;
}

QStringList readDirect(sqlite3* db, const char* sql) {
    QStringList out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

void ScreenFillLists(benchmark::State& state) {
    tv::frmGenerateReports& s = shownScreen();
    for (auto _ : state) {
        s.PopulatePrinterList();
        s.PopulateGroupList();
        QApplication::processEvents(); // the views lay the items out and paint
        if (s.GroupItems(0).rowCount() != kGroups || s.GroupItems(1).rowCount() != kGroups ||
            s.PrinterItems().rowCount() != kPrinters || s.cbPrinterSelection->count() != kPrinters)
            state.SkipWithError("item count");
    }
}

void DirectReadNames(benchmark::State& state) {
    sqlite3* db = openRaw(world().path, SQLITE_OPEN_READONLY, kLayerCache);
    for (auto _ : state) {
        const QStringList printers = readDirect(db, kPrinterQuery);
        QStringList groups;
        for (const char* sql : kGroupQueries)
            groups += readDirect(db, sql);
        if (printers.size() != kPrinters || groups.size() != kGroups)
            state.SkipWithError("row count");
    }
    sqlite3_close(db);
}

BENCHMARK(DirectReadNames)->Unit(benchmark::kMillisecond);
BENCHMARK(ScreenFillLists)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    useOffscreenPlatform();
    QApplication app(argc, argv);
    // Processor time: the screen's figure is what it computes, not what the machine's load adds.
    FigureReporter reporter(
        [](const FigureReporter& t) {
            printMultipleLine("report screen lists, 20,000 per-user groups and 500 printers", "screen",
                              t.time("ScreenFillLists"), t.time("DirectReadNames"), 3, " (processor time)");
        },
        FigureReporter::Time::Processor);
    runBenchmarks(argc, argv, &reporter);
    tv::Forms::unload<tv::frmGenerateReports>();
    return 0;
}
