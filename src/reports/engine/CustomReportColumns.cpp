/*
 * Turns the operator's column and total choices into edits of the report design. Each edit looks
 * up its band and control by name inside its own trace run, so one failed lookup does not stop the
 * rest. ApplyCustomReportColumns settles the footers first, then the columns, and last carries
 * headings upward. That order matters, because the last steps read the Visible and Left values the
 * earlier ones left behind.
 */
#include "reports/engine/CustomReportColumns.h"

namespace tv {

void ReportEdits::hideBand(const QString& band) {
    t_.run([&] { d_.Sections(band).Visible = false; });
}

void ReportEdits::hide(const QString& band, const QString& control) {
    t_.run([&] { d_.Sections(band).Controls(control).Visible = false; });
}

void ReportEdits::show(const QString& band, const QString& control) {
    t_.run([&] { d_.Sections(band).Controls(control).Visible = true; });
}

void ReportEdits::move(const QString& band, const QString& control, const QString& toBand, const QString& toControl) {
    // The position is read before anything is written, so a failed lookup of either control leaves
    // the moved one where it was.
    t_.run([&] {
        const double left = d_.Sections(toBand).Controls(toControl).Left;
        d_.Sections(band).Controls(control).Left = left;
    });
}

void ReportEdits::addLeft(const QString& band, const QString& control, double twips) {
    // Adds to the present value, so repeated calls accumulate and a negative amount moves the
    // control left.
    t_.run([&] { d_.Sections(band).Controls(control).Left += twips; });
}

void ReportEdits::addWidth(const QString& band, const QString& control, double twips) {
    t_.run([&] { d_.Sections(band).Controls(control).Width += twips; });
}

bool ReportEdits::visible(const QString& band, const QString& control) {
    bool v = false;
    t_.run([&] { v = d_.Sections(band).Controls(control).Visible; });
    return v;
}

// Expects a freshly made design: no step turns a hidden band back on, so a second call would keep
// the first call's choices.
void ApplyCustomReportColumns(ReportDesign& design, const ReportRequest& request, ReportTrace& trace) {
    const ReportColumns& col = request.columns;
    const ReportTotals& tot = request.totals;
    using S = QLatin1StringView;
    ReportEdits e(design, trace);
    const S user("rsUniqueIDGrouping"), job("rsJoinedTables"), userFoot("rsUniqueIDGrouping_footer"),
        printer("rsPrinterGroups"), printerFoot("rsPrinterGroups_footer"), group("rsLast"), groupFoot("rsLast_footer");

    trace.set(QStringLiteral("FGR:22.335"));
    if (!tot.user)
        e.hideBand(userFoot);
    if (!tot.printer)
        e.hideBand(printerFoot);
    if (!tot.group)
        e.hideBand(groupFoot);

    trace.set(QStringLiteral("FGR:22.360"));
    // Without cost and page figures the footers have nothing to total, so all three go even when
    // tot.user, tot.printer or tot.group is on.
    if (!tot.cost && !tot.pages) {
        e.hideBand(userFoot);
        e.hideBand(printerFoot);
        e.hideBand(groupFoot);
    } else {
        if (!tot.cost) {
            e.hide(userFoot, S("txtSubTotCost"));
            e.hide(printerFoot, S("txtSubPrinterCost"));
            e.hide(groupFoot, S("txtSubGroupCost"));
        }
        if (!tot.pages) {
            e.hide(userFoot, S("txtSubTotPages"));
            e.hide(printerFoot, S("txtSubPrinterPages"));
            e.hide(groupFoot, S("txtSubGroupPages"));
        }
    }

    trace.set(QStringLiteral("FGR:22.400"));
    if (!col.cost) {
        e.hide(job, S("txtCost"));
        // With cost totals shown the heading stays: it names their column.
        if (!tot.cost)
            e.hide(user, S("lblCost"));
    }
    if (!col.docName) {
        e.hide(user, S("lblDocumentName"));
        e.hide(job, S("txtDocumentName"));
    }
    if (!col.date) {
        // The time goes with the date; the document name takes the date's place.
        e.hide(user, S("lblDate"));
        e.hide(user, S("lblTime"));
        e.hide(job, S("txtDate"));
        e.hide(job, S("txtTime"));
        // A hidden control keeps its Left, so the date's position can still be read here.
        e.move(user, S("lblDocumentName"), user, S("lblDate"));
        e.move(job, S("txtDocumentName"), job, S("txtDate"));
    }

    trace.set(QStringLiteral("FGR:22.450"));
    // With the date on, only the time disappears and its space stays empty.
    if (!col.time) {
        e.hide(user, S("lblTime"));
        e.hide(job, S("txtTime"));
    }
    if (!col.pagesPrinted) {
        e.hide(job, S("txtPagesPrinted"));
        // When page totals are shown, the heading and the cost column stay put, since the footers
        // still fill the pages column.
        if (!tot.pages) {
            // The cost column takes the place of the pages column.
            e.hide(user, S("lblPagesPrinted"));
            e.move(user, S("lblCost"), job, S("txtPagesPrinted"));
            e.move(job, S("txtCost"), job, S("txtPagesPrinted"));
            e.move(userFoot, S("txtSubTotCost"), job, S("txtPagesPrinted"));
            e.move(printerFoot, S("txtSubPrinterCost"), job, S("txtPagesPrinted"));
            e.move(groupFoot, S("txtSubGroupCost"), job, S("txtPagesPrinted"));
        }
    }

    trace.set(QStringLiteral("FGR:22.475"));
    // The time needs no test: switching the date off has already hidden it.
    const bool noJobColumns = !col.pagesPrinted && !col.date && !col.docName && !col.cost;
    if (noJobColumns)
        e.hideBand(job);
    if (!col.userName) {
        // The headings of the hidden user heading are carried up into the printer's heading.
        e.hideBand(user);
        // Hiding the band leaves each control's own Visible flag alone, so these checks still see
        // the column choices made above.
        if (e.visible(user, S("lblDate")))
            e.show(printer, S("lblDateHidden"));
        if (e.visible(user, S("lblDocumentName")))
            e.show(printer, S("lblDocumentNameHidden"));
        if (e.visible(user, S("lblPagesPrinted")))
            e.show(printer, S("lblPagesPrintedHidden"));
        if (e.visible(user, S("lblCost")))
            e.show(printer, S("lblCostHidden"));
        // Copied after the moves above: with the date off, the spare heading lands at lblDate's
        // Left.
        e.move(printer, S("lblDocumentNameHidden"), user, S("lblDocumentName"));
        e.move(printer, S("lblCostHidden"), user, S("lblCost"));
    }

    trace.set(QStringLiteral("FGR:22.500"));
    if (noJobColumns && !col.userName && !tot.user && !tot.printer) {
        // Only group totals can remain: the group heading carries their headings.
        e.hideBand(printer);
        e.hide(groupFoot, S("FootLine1"));
        e.hide(groupFoot, S("FootLine2"));
        if (tot.pages) {
            e.show(group, S("lblPgsGH"));
            if (tot.cost)
                e.show(group, S("lblCostGH"));
        } else if (tot.cost) {
            e.show(group, S("lblCostGH"));
            // Here lblCost already stands at txtPagesPrinted's Left, as does txtSubGroupCost,
            // because pages are off both as column and total; the heading therefore lines up with
            // the group totals.
            e.move(group, S("lblCostGH"), user, S("lblCost"));
        }
    }
}

} // namespace tv
