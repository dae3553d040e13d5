/*
 * Composes the custom report's title and fits the report's design to it and to the chosen options.
 * CustomReportTitleText only builds a string; ApplyCustomReportTitle writes it into the page
 * header, makes room for a long one, then rearranges the controls for landscape and settles the
 * additional-information column. The design is edited in place and its positions and widths are
 * added to, so one design should pass through once.
 */
#include "reports/engine/CustomReportTitle.h"

#include "core/ReusableCode.h"
#include "core/Translator.h"
#include "printers/PriceList.h"
#include "reports/engine/CustomReportColumns.h"

#include <cmath>

namespace tv {

namespace {

// Lengths count every character of the title, the CR line breaks included. Above the first limit
// the label's height grows with the text; above the second the text is cut and the height is
// fixed.
constexpr int kLongTitle = 175;
constexpr int kCutTitle = 525;
constexpr double kCutTitleHeight = 3837.6;
constexpr double kPageHeaderMargin = 150;
constexpr double kLandscapeWidening = 4000;

// A range from 1 March to 1 April reads as 1 March to 31 March.
QString dateSpan(const ReportRange& range) {
    // The end is exclusive: its calendar day minus one names the last day, also when that day lost an hour.
    return FormatShortDate(range.start.date()) + QStringLiteral(" - ") + FormatShortDate(range.end.date().addDays(-1));
}

} // namespace

QString CustomReportTitleText(const ReportRequest& request, const ReportRange& range, const QString& printerCaption) {
    const QChar cr(u'\r');
    // A name that is present but blank still takes this branch. The printer caption is not used
    // here.
    if (request.memorizedReportName)
        return QStringLiteral("'") + TrimBlanks(*request.memorizedReportName) + QStringLiteral("' ") +
               Translate(329, QStringLiteral("Report")) + cr + QStringLiteral("(") + dateSpan(range) +
               QStringLiteral(")") + cr;
    return Translate(333, QStringLiteral("Custom Report")) + QStringLiteral(" (") + dateSpan(range) +
           QStringLiteral(")") + cr + printerCaption;
}

void ApplyCustomReportTitle(ReportDesign& design, const QString& title, const ReportRequest& request,
                            int pricingSelection, ReportTrace& trace) {
    using S = QLatin1StringView;
    ReportEdits e(design, trace);
    const S header("PageHeader");

    trace.run([&] { design.Sections(header).Controls(S("lblTitle")).Caption = title; });

    trace.set(QStringLiteral("FGR:22.580"));
    const qsizetype length = title.size();
    if (length > kLongTitle && length < kCutTitle) {
        // The height is 360 plus 360 for each 50 characters beyond 37, with fractions kept. A
        // title of 176 characters gives 360 + 139 / 50 * 360 = 1360.8, and the header below it
        // 1510.8, rounded to 1511.
        const double height = 360 + (double(length - 37) / 50) * 360;
        trace.run([&] { design.Sections(header).Controls(S("lblTitle")).Height = height; });
        trace.run([&] { design.Sections(header).Height = std::nearbyint(height + kPageHeaderMargin); });
    } else if (length > kCutTitle) {
        trace.run([&] { design.Sections(header).Controls(S("lblTitle")).Height = kCutTitleHeight; });
        trace.run([&] { design.Sections(header).Height = std::nearbyint(kCutTitleHeight + kPageHeaderMargin); });
        // The caption set at the start holds the whole text, so it is written again with the first
        // 525 characters and three dots.
        trace.run([&] {
            design.Sections(header).Controls(S("lblTitle")).Caption = title.left(kCutTitle) + QStringLiteral("...");
        });
    }

    if (request.landscape) {
        design.Orientation = 2;
        const double w = kLandscapeWidening;
        e.addLeft(S("rsLast"), S("lblPgsGH"), w);
        e.addLeft(S("rsLast"), S("lblCostGH"), w);
        e.addLeft(S("rsPrinterGroups"), S("lblPagesPrintedHidden"), w);
        e.addLeft(S("rsPrinterGroups"), S("lblCostHidden"), w);
        e.addLeft(S("rsUniqueIDGrouping"), S("lblPagesPrinted"), w);
        e.addLeft(S("rsUniqueIDGrouping"), S("lblCost"), w);
        e.addLeft(S("rsUniqueIDGrouping"), S("lblPricingInfo"), w);
        e.addLeft(S("rsJoinedTables"), S("txtPagesPrinted"), w);
        e.addLeft(S("rsJoinedTables"), S("txtCost"), w);
        e.addLeft(S("rsJoinedTables"), S("txtPricingInfo"), w);
        e.addLeft(S("rsUniqueIDGrouping_footer"), S("txtSubTotPages"), w);
        e.addLeft(S("rsUniqueIDGrouping_footer"), S("txtSubTotCost"), w);
        e.addLeft(S("rsPrinterGroups_footer"), S("txtSubPrinterPages"), w);
        e.addLeft(S("rsPrinterGroups_footer"), S("txtSubPrinterCost"), w);
        e.addLeft(S("rsLast_footer"), S("txtSubGroupPages"), w);
        e.addLeft(S("rsLast_footer"), S("txtSubGroupCost"), w);
        // Half the widening, 2000, keeps the middle of this label in the middle of the wider body.
        e.addLeft(S("Section3"), S("lblPgFooter"), w / 2);
        e.addWidth(header, S("lblTitle"), w);
        e.addWidth(S("rsLast"), S("Line1"), w);
        e.addWidth(S("rsLast"), S("Line5"), w);
        e.addWidth(S("rsPrinterGroups"), S("Line6"), w);
        e.addWidth(S("rsJoinedTables"), S("txtDocumentName"), w);
        e.addWidth(S("rsPrinterGroups_footer"), S("Line4"), w);
        e.addWidth(S("rsLast_footer"), S("FootLine1"), w);
        e.addWidth(S("rsLast_footer"), S("FootLine2"), w);
    }

    struct Heading {
        int message;
        const char* english;
    };
    // The position in this array is the pricing selection, so the order matters: 0 gives message
    // 359 and 4 gives 364. Message 360 is not among them.
    static const Heading headings[] = {
        {359, "Additional Info"}, {361, "Color/B&W"}, {362, "Paper Tray"}, {363, "Standard Size"}, {364, "Resolution"}};
    // The range test guards the array index. A selection outside 0 to 5 leaves the column as the
    // design has it.
    if (pricingSelection >= 0 && pricingSelection <= 4) {
        const Heading& h = headings[pricingSelection];
        trace.run([&] {
            design.Sections(S("rsUniqueIDGrouping")).Controls(S("lblPricingInfo")).Caption =
                Translate(h.message, QString::fromLatin1(h.english));
        });
    } else if (pricingSelection == 5) {
        // "None": the document name takes the column's room.
        e.hide(S("rsUniqueIDGrouping"), S("lblPricingInfo"));
        e.hide(S("rsJoinedTables"), S("txtPricingInfo"));
        // The width is added to what the document name already has, so in landscape it gains both
        // the 4000 and this column's room.
        trace.run([&] {
            const double width = design.Sections(S("rsJoinedTables")).Controls(S("txtPricingInfo")).Width;
            design.Sections(S("rsJoinedTables")).Controls(S("txtDocumentName")).Width += width;
        });
    }
}

} // namespace tv
