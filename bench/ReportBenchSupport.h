#pragma once
// What the report benchmarks share besides BenchSupport.h: the generated site of priced jobs and a page painted as
// the report window shows it. Kept apart so that the lower layers' benchmarks need no report library.
#include "BenchSupport.h"

#include "reports/engine/CustomReportGathering.h"
#include "reports/kit/ReportRenderer.h"
#include "support/JobGenerator.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

namespace tv::bench {

// Page `page` of a layout painted on a Letter-sized image at 96 dpi, as the window shows it; the time it took in ms.
inline double paintPage(const ReportLayout& layout, int page) {
    const auto t0 = Steady::now();
    QImage img(816, 1056, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        QtReportSink sink(p, 96, 96);
        RenderPage(layout, page, sink);
    }
    return msSince(t0);
}

// The jobs generated, then gathered and priced by the engine with every printer and group ticked (no view attached),
// the priced rows left in TempCRTable1; then whatever the benchmark keeps beside them. All of it in a child process,
// so the figures of the benchmark are its own alone; the time it took is printed.
inline void writePricedJobsInChild(int argc, char** argv, const QString& path, const JobGeneratorOptions& site,
                                   const std::function<void(db::Connection&)>& then = {}) {
    const auto g0 = Steady::now();
    runInChild(
        [&] {
            QCoreApplication app(argc, argv);
            const CountingPrompts* prompts = installQuietPlatform();
            JobGenerator::createDatabase(path);
            const std::unique_ptr<db::Connection> c = JobGenerator::open(path);
            const GeneratedJobs data = JobGenerator(site).fill(*c);
            const ReportRequest ch = EverythingTicked(data);
            const ReportUi ui;
            RunCustomReport(*c, CustomReportView, ch, ui);
            if (then)
                then(*c);
            return prompts->shown ? 1 : 0;
        },
        "could not prepare the database");
    std::printf("generated, gathered and priced %lld jobs in %.1f s\n", static_cast<long long>(site.jobs),
                msSince(g0) / 1000.0);
}

} // namespace tv::bench
