/*
 * Sets up what the kit's tests share: an open test database, ways to write jobs into it, and a
 * matching specification, query and design. A test adds jobs first and then calls load(), which
 * runs query() under spec() and returns the grouped data. That data goes to the paginator together
 * with design() and a paper. The three descriptions depend on one another: the query's order
 * follows the group levels, and the design's fields name columns and totals of the data.
 */
#pragma once
// A small job listing for the report kit's tests: jobs in TempCRTable1 of a test database, read back grouped by
// printer and user, and a design with page header and footer, group headers and footers with totals.
#include "support/TestEnv.h"
#include "platform/Db.h"
#include "reports/kit/Paginator.h"
#include "reports/kit/ReportData.h"
#include "reports/kit/ReportDesign.h"
#include "reports/viewer/ReportViewer.h"
#include "support/ReportSpec.h"

#include <QDateTime>
#include <memory>

namespace tv {

// One row to insert, written as a brace list in this member order. It holds bare pointers, so the
// texts must outlive the call to addJobs, as string literals do.
struct KitJob {
    const char* printer;
    const char* user;
    const char* doc;
    int pages;
    double price;
    QDateTime when;
};

// Each test gets its own connection, but DefaultPrinterPageSize is global to the program. It is
// therefore replaced before the test and put back after it.
class KitTest : public EnvTest {
public:
    void SetUp() override {
        // The database file has to be in place before the connection opens it. A failed assertion
        // here ends SetUp, and GoogleTest then skips the test body.
        ASSERT_TRUE(env.installDatabases());
        conn.setDataSource(env.dbFolder() + QStringLiteral("plog.mdb"));
        conn.setMode(db::Mode::ShareDenyNone);
        conn.open();
        savedPrinter = DefaultPrinterPageSize;
        // Reports no page size, so the results can't vary with the default printer of the machine
        // running the tests.
        DefaultPrinterPageSize = [] { return std::optional<QPageSize>(); };
    }
    void TearDown() override { DefaultPrinterPageSize = savedPrinter; }

    void addJobs(const std::vector<KitJob>& jobs) {
        db::Transaction t(conn);
        // One command serves all the jobs: its seven parameters, numbered from 0, are bound anew
        // for each row. GroupName is a constant, as these tests group by printer and user.
        db::Command c(conn, QStringLiteral("Insert into TempCRTable1 (PrinterUsed, PrintUser, DocName, PagesPrinted, "
                                           "PricePerPage, PDateTimeStamp, PTimeStamp, GroupName) values "
                                           "(?, ?, ?, ?, ?, ?, ?, 'G')"));
        for (const KitJob& j : jobs) {
            c.bind(0, j.printer).bind(1, j.user).bind(2, j.doc).bind(3, j.pages).bind(4, j.price);
            // The same moment is stored twice, as a date for display and as seconds for the
            // query's sort.
            c.bind(5, j.when).bind(6, static_cast<int64_t>(j.when.toSecsSinceEpoch()));
            c.execute();
        }
        t.commit();
    }
    // n jobs spread over the printers and users given, one minute apart.
    void addManyJobs(int n, const QStringList& printers, const QStringList& users) {
        db::Transaction t(conn);
        db::Command c(conn, QStringLiteral("Insert into TempCRTable1 (PrinterUsed, PrintUser, DocName, PagesPrinted, "
                                           "PricePerPage, PDateTimeStamp, PTimeStamp, GroupName) values "
                                           "(?, ?, ?, ?, ?, ?, ?, 'G')"));
        const QDateTime start(QDate(2004, 9, 1), QTime(8, 0));
        for (int i = 0; i < n; ++i) {
            const QDateTime when = start.addSecs(60 * i);
            // The printer changes with every job and the user after a full round of printers. With
            // 2 printers and 3 users, jobs 0 and 1 go to the first user, 2 and 3 to the second, 4
            // and 5 to the third, and job 6 starts over. Neither list may be empty, since its size
            // is a divisor.
            c.bind(0, printers[i % printers.size()]).bind(1, users[(i / printers.size()) % users.size()]);
            // Documents are numbered from 1, and page counts run from 1 to 7 and repeat.
            c.bind(2, QStringLiteral("Document %1").arg(i + 1)).bind(3, 1 + i % 7).bind(4, 0.05);
            c.bind(5, when).bind(6, static_cast<int64_t>(when.toSecsSinceEpoch()));
            c.execute();
        }
        t.commit();
    }

    static ReportDataSpec spec() {
        ReportDataSpec s = JobListingSpec();
        // These are the four fields the design's Detail band shows. A field used there has to be
        // listed here to be kept with the rows.
        s.rowFields = {QStringLiteral("PDateTimeStamp"), QStringLiteral("DocName"), QStringLiteral("PagesPrinted"),
                       QStringLiteral("Cost")};
        return s;
    }
    // The order must begin with the group keys, printer and then user, or a group would come back
    // in pieces. UniqueID settles ties, so jobs of the same second keep a fixed order.
    static QString query() {
        return QStringLiteral("select PrinterUsed, PrintUser, DocName, PDateTimeStamp, PagesPrinted, PricePerPage "
                              "from TempCRTable1 order by PrinterUsed, PrintUser, PTimeStamp, UniqueID");
    }
    std::shared_ptr<const ReportData> load() {
        return std::make_shared<const ReportData>(ReportData::fill(conn, query(), spec()));
    }

    // Positions and sizes are in twips, 1440 to the inch. Group bands at level 1 belong to the
    // printer and at level 2 to the user, and bands outside the groups have level 0.
    static ReportDesign design() {
        using C = ReportControl;
        ReportDesign d;
        d.Name = QStringLiteral("drKitJobs");
        d.Width = 9000;
        d.setMargins(720);
        // Tests reach into this list by position: UserHeader is at 2, Detail at 3 and UserFooter
        // at 4. A band added or moved here shifts those indexes.
        d.bands = {
            ReportBand::make(QStringLiteral("PageHeader"), BandKind::PageHeader, 0, 600,
                             {C::label(QStringLiteral("lblTitle"), 0, 0, 9000, 600, QStringLiteral("Jobs"))}),
            ReportBand::make(
                QStringLiteral("PrinterHeader"), BandKind::GroupHeader, 1, 400,
                {C::textBox(QStringLiteral("txtPrinter"), 0, 0, 5000, 300, QStringLiteral("PrinterUsed"))}),
            ReportBand::make(QStringLiteral("UserHeader"), BandKind::GroupHeader, 2, 300,
                             {C::textBox(QStringLiteral("txtUser"), 200, 0, 5000, 300, QStringLiteral("PrintUser"))}),
            ReportBand::make(
                QStringLiteral("Detail"), BandKind::Detail, 0, 250,
                {C::textBox(QStringLiteral("txtDate"), 400, 0, 2400, 240, QStringLiteral("PDateTimeStamp")),
                 C::textBox(QStringLiteral("txtDoc"), 2900, 0, 3000, 240, QStringLiteral("DocName")),
                 C::textBox(QStringLiteral("txtPages"), 6000, 0, 1000, 240, QStringLiteral("PagesPrinted"))
                     .align(ReportAlign::Right),
                 C::textBox(QStringLiteral("txtCost"), 7500, 0, 1200, 240, QStringLiteral("Cost"),
                            QStringLiteral("#,##0.00"))
                     .align(ReportAlign::Right)}),
            ReportBand::make(
                QStringLiteral("UserFooter"), BandKind::GroupFooter, 2, 300,
                {C::label(QStringLiteral("lblUserTotal"), 200, 0, 1500, 240, QStringLiteral("Totals for ")),
                 C::textBox(QStringLiteral("txtUserName"), 1800, 0, 3000, 240, QStringLiteral("PrintUser")),
                 C::textBox(QStringLiteral("txtUserPages"), 6000, 0, 1000, 240, QStringLiteral("UserPages"),
                            QStringLiteral("#,##0"))
                     .align(ReportAlign::Right),
                 C::textBox(QStringLiteral("txtUserCost"), 7500, 0, 1200, 240, QStringLiteral("UserCost"),
                            QStringLiteral("#,##0.00"))
                     .align(ReportAlign::Right)}),
            ReportBand::make(QStringLiteral("PrinterFooter"), BandKind::GroupFooter, 1, 400,
                             {C::line(QStringLiteral("Line1"), 0, 50, 9000),
                              C::textBox(QStringLiteral("txtPrinterPages"), 6000, 100, 1000, 240,
                                         QStringLiteral("PrinterPages"), QStringLiteral("#,##0"))
                                  .align(ReportAlign::Right),
                              C::textBox(QStringLiteral("txtPrinterCost"), 7500, 100, 1200, 240,
                                         QStringLiteral("PrinterCost"), QStringLiteral("#,##0.00"))
                                  .align(ReportAlign::Right)}),
            ReportBand::make(QStringLiteral("PageFooter"), BandKind::PageFooter, 0, 400,
                             {C::label(QStringLiteral("lblPgFooter"), 0, 100, 9000, 285, QStringLiteral("Page %p/%P"))
                                  .align(ReportAlign::Center)}),
        };
        return d;
    }

    // A custom paper in twips (points × 20).
    static ReportPaper paper(double widthTw, double heightTw) {
        ReportPaper p;
        // A paper of 9000 × 5000 twips becomes 450 × 250 points. ExactMatch keeps Qt from swapping
        // the size for a standard paper that is merely close to it.
        p.size = QPageSize(QSizeF(widthTw / 20, heightTw / 20), QPageSize::Point, QString(), QPageSize::ExactMatch);
        return p;
    }

    db::Connection conn;
    // The function found in DefaultPrinterPageSize at SetUp, held until TearDown restores it.
    std::function<std::optional<QPageSize>()> savedPrinter;
};

} // namespace tv
