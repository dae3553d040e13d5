#pragma once
// A banded report held as data: bands of named controls, every position and size in twips (1/1440 inch).
// Designs are written as tables of ReportBand::make / ReportControl::label ... and changed by name before
// they are shown, as the report steps address sections and controls.
#include "platform/Db.h"

#include <QString>
#include <optional>
#include <vector>

namespace tv {

struct ReportFont {
    QString family = QStringLiteral("Arial");
    double pointSize = 8.25;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const ReportFont&) const = default;
};

enum class ReportControlKind { Label, TextBox, Line, Shape };
enum class ReportAlign { Left, Center, Right };

struct ReportControl {
    QString Name;
    ReportControlKind Kind = ReportControlKind::Label;
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    QString Caption;   // a label's text; "%p" and "%P" become the page number and the page count
    QString DataField; // a text box's field: the row's, else the nearest group's of its band (see ReportData)
    QString Format;    // "" (the general form), "#,##0", "#,##0.00"
    ReportAlign Alignment = ReportAlign::Left;
    std::optional<ReportFont> Font; // the design's font when unset

    static ReportControl label(const QString& name, double left, double top, double width, double height,
                               const QString& caption = QString());
    static ReportControl textBox(const QString& name, double left, double top, double width, double height,
                                 const QString& field, const QString& format = QString());
    // A line from (left, top) to (left + width, top + height).
    static ReportControl line(const QString& name, double left, double top, double width, double height = 0);
    // A rectangle's outline.
    static ReportControl shape(const QString& name, double left, double top, double width, double height);

    // Modifiers for design tables: ReportControl::label(...).align(ReportAlign::Right).hidden()
    ReportControl align(ReportAlign a) const;
    ReportControl hidden() const;
    ReportControl font(const ReportFont& f) const;
};

enum class BandKind { ReportHeader, PageHeader, GroupHeader, Detail, GroupFooter, PageFooter, ReportFooter };

struct ReportBand {
    QString Name;
    BandKind Kind = BandKind::Detail;
    int Level = 0; // group bands: the data's group level, 1 the outermost; bands of one level print in design order
    double Height = 0;
    bool Visible = true;
    std::vector<ReportControl> controls; // in design order

    static ReportBand make(const QString& name, BandKind kind, int level, double height,
                           std::vector<ReportControl> controls = {});

    // The control by name (case ignored); db::Error 3265 naming it when the band has none.
    ReportControl& Controls(const QString& name);
    const ReportControl& Controls(const QString& name) const;
};

struct ReportDesign {
    QString Name;
    double Width = 0; // the designed width; the page, not this, clips what is drawn
    double LeftMargin = 1440, RightMargin = 1440, TopMargin = 1440, BottomMargin = 1440;
    int Orientation = 0;           // 0 the printer's default, 1 portrait, 2 landscape
    ReportFont Font;               // every control's unless it has its own
    std::vector<ReportBand> bands; // in design order

    void setMargins(double all) { LeftMargin = RightMargin = TopMargin = BottomMargin = all; }

    // The band by name (case ignored); db::Error 3265 naming it when the design has none.
    ReportBand& Sections(const QString& name);
    const ReportBand& Sections(const QString& name) const;
};

// Error 3265 naming what is missing, e.g. ("section", "rsLast").
db::Error ReportNoItem(const QString& what, const QString& name);

} // namespace tv
