#pragma once
// The column and total choices of the multiple-printer tab applied to the custom report's design: bands and
// controls hidden, spare headings shown, and two columns moved left into the place of one switched off.
#include "reports/engine/ReportRequest.h"
#include "reports/engine/ReportRun.h"
#include "reports/kit/ReportDesign.h"

#include <QString>

namespace tv {

// Changes of a design by band and control name, each one statement under the run's error policy: a name the
// design lacks is reported with the current tag and the next change still runs.
class ReportEdits {
public:
    ReportEdits(ReportDesign& design, ReportTrace& trace) : d_(design), t_(trace) {}

    void hideBand(const QString& band);
    void hide(const QString& band, const QString& control);
    void show(const QString& band, const QString& control);
    // Left of the control becomes the other control's Left as it is now.
    void move(const QString& band, const QString& control, const QString& toBand, const QString& toControl);
    void addLeft(const QString& band, const QString& control, double twips);
    void addWidth(const QString& band, const QString& control, double twips);
    // Visible of a control as it is now; false when the design lacks it (reported).
    bool visible(const QString& band, const QString& control);

    ReportDesign& design() { return d_; }
    ReportTrace& trace() { return t_; }

private:
    ReportDesign& d_;
    ReportTrace& t_;
};

// The steps of the eleven columns and totals, in order, under the tags "FGR:22.335" to "FGR:22.500".
void ApplyCustomReportColumns(ReportDesign& design, const ReportRequest& request, ReportTrace& trace);

} // namespace tv
