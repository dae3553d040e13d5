// Opens a job listing of a plog.mdb in the report window: the jobs of PrintJobs by printer and user, with
// totals and page numbers, at 0.05 a page. Until the report screen exists this is how to look at the report kit.
//   showreport <plog.mdb> [--fill N] [--language German] [--landscape] [--page N] [--zoom 0-7]
//              [--pdf out.pdf] [--grab out.png]
// --fill adds N generated jobs first; --language translates the window (the listing itself is in English);
// --pdf and --grab write the report or a picture of its window and leave
// without waiting for the window to be closed.
#include "core/PublicDec.h"
#include "core/ReusableCode.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include "platform/VersionMark.h"
#include "windows/QtPlatform.h"
#include "windows/Windows.h"
#include "reports/kit/DataReport.h"
#include "reports/viewer/ReportViewer.h"
#include "reports/kit/deSQL.h"
#include "support/ReportSpec.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>
#include <iostream>
#include <random>

// Prints a job listing from a database through the report kit, either in a viewer window or
// straight to a PDF or picture. main opens the database, optionally adds generated jobs, and reads
// the date range. It then builds the page layout with jobListing, fills it from one sorted query
// and shows it. The data environment is a global that main creates and the report's clean-up
// callback closes and drops. What happens on screen is decided by a function registered before
// Show, which reports success back through a local flag. The exit code is 0 on success, 1 on a
// database, export or picture failure, and 2 for wrong arguments.
TV_STAMP_VERSION();

using namespace tv;

namespace {

// Adds n rows to PrintJobs through one prepared insert inside one transaction, so the commit after
// the loop covers the whole batch. With n zero or negative, which includes a --fill value that is
// not a number, the loop is skipped and nothing is added.
void fillJobs(db::Connection& c, int n) {
    static const char* printers[] = {"Laser 2", "Colour Copier", "Mono"};
    static const char* users[] = {"alice", "bob", "carol", "dave", "erin"};
    static const char* docs[] = {"Quarterly report.docx",
                                 "Invoice 2004-118.pdf",
                                 "Minutes of the board meeting",
                                 "Budget.xlsx",
                                 "Photo.jpg",
                                 "A document whose name is far too long to fit in its column of the report.txt"};
    // The fixed seed repeats the same sequence of random numbers on every run, so the same N
    // generates the same jobs.
    std::mt19937 rng(42);
    db::Transaction t(c);
    db::Command cmd(c, QStringLiteral("Insert into PrintJobs (UID, PDateTimeStamp, PrintUser, PrinterUsed, PTimeStamp, "
                                      "DocName, PagesPrinted, Color, PType, PSource, Res) values "
                                      "(?, ?, ?, ?, ?, ?, ?, 1, 9, 1, 90000)"));
    QDateTime when(QDate(2004, 9, 1), QTime(8, 0));
    for (int i = 0; i < n; ++i) {
        // Each job comes 60 to 7259 seconds after the one before, so the dates only move forward.
        // The first falls between 08:01:00 and 10:00:59 on 1 September 2004.
        when = when.addSecs(60 + int(rng() % 7200));
        // Parameters count from 0 and follow the seven question marks, not the eleven columns; the
        // last four columns are literals in the SQL. UIDs start again at J1 on every call.
        cmd.bind(0, QStringLiteral("J%1").arg(i + 1))
            .bind(1, when)
            .bind(2, users[rng() % 5])
            .bind(3, printers[rng() % 3]);
        // The same moment as parameter 1, stored a second time as whole seconds since 1970.
        cmd.bind(4, static_cast<int64_t>(when.toSecsSinceEpoch()))
            .bind(5, docs[rng() % 6])
            .bind(6, int(1 + rng() % 40));
        cmd.execute();
    }
    t.commit();
}

// Builds the layout only; it holds no data. Text boxes name the field they show, so those names
// must match what the query and the data spec deliver. The title label has no text here, and main
// sets it by looking up PageHeader and lblTitle, so those two names must stay in step.
ReportDesign jobListing(bool landscape) {
    using C = ReportControl;
    // Extra width in twips (1440 to the inch) for landscape. It is added to the document name
    // column and to the left edge of the two number columns, so the gaps stay the same: the name
    // ends at 7792 and pages start at 7920 in portrait, 11792 and 11920 in landscape.
    const double wide = landscape ? 4000 : 0;
    ReportFont title;
    title.pointSize = 15.6;
    ReportDesign d;
    d.Name = QStringLiteral("drJobListing");
    d.Width = 9945 + wide;
    d.setMargins(720);
    d.Orientation = landscape ? 2 : 1;
    const QString totals = QStringLiteral("Totals for ");
    // Headers run from the outer group to the inner, footers from the inner to the outer. The
    // number after the band kind pairs a header with its footer: 1 is the printer, 2 the user.
    // Cost and the four total fields are not columns of the SQL in main, so they have to come from
    // the data spec.
    d.bands = {
        ReportBand::make(
            QStringLiteral("PageHeader"), BandKind::PageHeader, 0, 1100,
            {C::label(QStringLiteral("lblTitle"), 288, 0, 9510 + wide, 1000).font(title).align(ReportAlign::Center)}),
        ReportBand::make(QStringLiteral("PrinterHeader"), BandKind::GroupHeader, 1, 400,
                         {C::textBox(QStringLiteral("txtPrinter"), 0, 0, 5184, 240, QStringLiteral("PrinterUsed")),
                          C::line(QStringLiteral("Line1"), 0, 288, 9936 + wide)}),
        ReportBand::make(
            QStringLiteral("UserHeader"), BandKind::GroupHeader, 2, 627,
            {C::textBox(QStringLiteral("txtUser"), 288, 0, 4608, 240, QStringLiteral("PrintUser")),
             C::label(QStringLiteral("lblDate"), 576, 288, 1800, 285, QStringLiteral("Date")),
             C::label(QStringLiteral("lblDocumentName"), 2592, 288, 2880, 285, QStringLiteral("Document Name")),
             C::label(QStringLiteral("lblPagesPrinted"), 7920 + wide, 288, 1005, 285, QStringLiteral("Pgs Printed")),
             C::label(QStringLiteral("lblCost"), 8928 + wide, 288, 885, 285, QStringLiteral("Cost"))}),
        ReportBand::make(
            QStringLiteral("Detail"), BandKind::Detail, 0, 243,
            {C::textBox(QStringLiteral("txtDate"), 576, 0, 1900, 240, QStringLiteral("PDateTimeStamp")),
             C::textBox(QStringLiteral("txtDocumentName"), 2592, 0, 5200 + wide, 240, QStringLiteral("DocName")),
             C::textBox(QStringLiteral("txtPagesPrinted"), 7920 + wide, 0, 870, 240, QStringLiteral("PagesPrinted")),
             C::textBox(QStringLiteral("txtCost"), 8928 + wide, 0, 885, 240, QStringLiteral("Cost"),
                        QStringLiteral("#,##0.00"))}),
        ReportBand::make(
            QStringLiteral("UserFooter"), BandKind::GroupFooter, 2, 495,
            {C::label(QStringLiteral("lblTotPrintsUser"), 288, 120, 1590, 240, totals).align(ReportAlign::Right),
             C::textBox(QStringLiteral("txtPrintUser"), 2016, 120, 3465, 240, QStringLiteral("PrintUser")),
             C::textBox(QStringLiteral("txtSubTotPages"), 7920 + wide, 120, 870, 240, QStringLiteral("UserPages"),
                        QStringLiteral("#,##0")),
             C::textBox(QStringLiteral("txtSubTotCost"), 8928 + wide, 120, 885, 240, QStringLiteral("UserCost"),
                        QStringLiteral("#,##0.00"))}),
        ReportBand::make(
            QStringLiteral("PrinterFooter"), BandKind::GroupFooter, 1, 483,
            {C::line(QStringLiteral("FootLine1"), 0, 50, 9936 + wide),
             C::line(QStringLiteral("FootLine2"), 0, 80, 9936 + wide),
             C::label(QStringLiteral("lblTotPrintsPrinter"), 0, 144, 1155, 240, totals).align(ReportAlign::Right),
             C::textBox(QStringLiteral("txtPrinterUsed"), 1296, 144, 3900, 240, QStringLiteral("PrinterUsed")),
             C::textBox(QStringLiteral("txtSubPrinterPages"), 7920 + wide, 144, 870, 240,
                        QStringLiteral("PrinterPages"), QStringLiteral("#,##0")),
             C::textBox(QStringLiteral("txtSubPrinterCost"), 8928 + wide, 144, 885, 240, QStringLiteral("PrinterCost"),
                        QStringLiteral("#,##0.00"))}),
        ReportBand::make(QStringLiteral("PageFooter"), BandKind::PageFooter, 0, 672,
                         {C::label(QStringLiteral("lblPgFooter"), 144, 144, 9648 + wide, 285,
                                   QStringLiteral("Page") + QStringLiteral(" %p/%P"))
                              .align(ReportAlign::Center)}),
    };
    return d;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallyvane"));
    QCommandLineParser args;
    args.addPositionalArgument(QStringLiteral("plog.mdb"), QStringLiteral("the database"));
    args.addOptions(
        {{QStringLiteral("fill"), QStringLiteral("add N generated jobs"), QStringLiteral("N")},
         {QStringLiteral("language"), QStringLiteral("a language file's name"), QStringLiteral("name")},
         {QStringLiteral("landscape"), QStringLiteral("landscape, 4000 twips wider")},
         {QStringLiteral("page"), QStringLiteral("the page to show"), QStringLiteral("N")},
         {QStringLiteral("zoom"), QStringLiteral("the zoom choice, 0 to 7"), QStringLiteral("N")},
         {QStringLiteral("pdf"), QStringLiteral("export to this file and leave"), QStringLiteral("file")},
         {QStringLiteral("grab"), QStringLiteral("save a picture of the window and leave"), QStringLiteral("file")}});
    args.addHelpOption();
    args.process(app);
    // showHelp ends the process with code 2, so the code below can rely on exactly one path.
    if (args.positionalArguments().size() != 1)
        args.showHelp(2);

    auto p = std::make_unique<Platform>();
    p->programFolder = QStringLiteral(TV_BIN_DIR "/");
    p->prompts = std::make_unique<QtPrompts>();
    // Ownership passes to the installed platform here and p is empty afterwards, so set any
    // further members before this line.
    installPlatform(std::move(p));
    if (args.isSet(QStringLiteral("language"))) {
        LanguageName = args.value(QStringLiteral("language"));
        // English never calls LoadTranslation. For another language a false result leaves
        // translation off, though LanguageName keeps the requested name.
        TranslationActive = LanguageName != QLatin1String("English") && LoadTranslation(LanguageName);
    }

    const QString path = QFileInfo(args.positionalArguments().first()).absoluteFilePath();
    try {
        ReportDataEnvironment = std::make_shared<deSQL>();
        deSQL& de = *ReportDataEnvironment;
        de.OpenConSQL(path);
        // Must come before the date range and the listing are read, so that both include the new
        // jobs.
        if (args.isSet(QStringLiteral("fill")))
            fillJobs(de.conSQL, args.value(QStringLiteral("fill")).toInt());

        db::Recordset range =
            de.conSQL.query(QStringLiteral("select min(PDateTimeStamp), max(PDateTimeStamp) from PrintJobs"));
        // min and max over an empty table still give one row, with nulls in it. The dates then
        // stay invalid and the title ends in "( - )".
        const QDateTime first = range.isNull(0) ? QDateTime() : range.getDateTime(0);
        const QDateTime last = range.isNull(1) ? QDateTime() : range.getDateTime(1);
        range.close();

        deSQL::Command& cmd = de.Commands(QStringLiteral("GroupInfo_Grouping"));
        // The sort must begin with printer and then user, matching group levels 1 and 2, or one
        // printer's jobs would be split over several groups. UID settles the order of jobs with
        // equal times.
        cmd.CommandText = QStringLiteral("select PrinterUsed, PrintUser, DocName, PDateTimeStamp, PagesPrinted, "
                                         "0.05 as PricePerPage from PrintJobs "
                                         "order by PrinterUsed, PrintUser, PDateTimeStamp, UID");
        cmd.ActiveConnection = &de.conSQL;
        const bool landscape = args.isSet(QStringLiteral("landscape"));
        // The callback closes the connection and drops the global environment; a second call finds
        // the pointer empty and does nothing. de and cmd refer into that environment, so don't use
        // them once it has run.
        DataReport report(jobListing(landscape), {}, [] {
            if (ReportDataEnvironment && ReportDataEnvironment->conSQL.isOpen())
                ReportDataEnvironment->conSQL.close();
            ReportDataEnvironment.reset();
        });
        ReportDataSpec spec = JobListingSpec();
        // The field list is derived from the report's own design, and has to be set before Fill
        // receives the spec.
        spec.rowFields = DetailFields(report.design);
        report.setData(std::make_shared<const ReportData>(de.Fill(cmd, spec)));
        report.Caption = QStringLiteral("Tallyvane - ") + QStringLiteral("Report");
        report.Sections(QStringLiteral("PageHeader")).Controls(QStringLiteral("lblTitle")).Caption =
            QStringLiteral("Print jobs by printer and user\r(%1 - %2)")
                .arg(first.isValid() ? FormatShortDate(first) : QString(),
                     last.isValid() ? FormatShortDate(last) : QString());
        report.Width = 13320;
        report.Height = 14000;

        const QString pdf = args.value(QStringLiteral("pdf")), grab = args.value(QStringLiteral("grab"));
        // An option that is missing or not a number gives 0, and the viewer function skips setPage
        // for anything below 1.
        const int page = args.value(QStringLiteral("page")).toInt();
        const int zoom = args.value(QStringLiteral("zoom")).toInt();
        bool ok = true;
        // Has to be registered before Show. It captures main's locals by reference, so it may only
        // be called while this block is running.
        SetShowReportFunction([&](ReportViewer& v) {
            std::cout << v.pageCount() << " pages" << std::endl;
            // Tests for the option itself and not its value, since 0 is a valid zoom choice.
            if (args.isSet(QStringLiteral("zoom")))
                v.setZoom(ReportViewer::Zoom(zoom));
            if (page > 0)
                v.setPage(page);
            // The export stands to the left of && so that it always runs, while an earlier failure
            // still keeps ok false. With both --pdf and --grab, both files are attempted.
            if (!pdf.isEmpty())
                ok = v.exportPdf(pdf) && ok;
            if (!grab.isEmpty()) {
                v.show();
                // No event loop is running here, so the window needs these passes to lay itself
                // out and paint before the picture is taken. Each pass handles events for up to
                // about 50 ms, roughly one second at most in total.
                for (int i = 0; i < 20; ++i)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                ok = v.grab().save(grab) && ok;
            }
            // Blocks until the window is closed, and only when neither output file was asked for.
            if (pdf.isEmpty() && grab.isEmpty())
                v.exec();
        });
        report.Show();
        return ok ? 0 : 1;
    } catch (const db::Error& e) {
        std::cerr << "showreport: " << e.description.toStdString() << std::endl;
        return 1;
    }
}
