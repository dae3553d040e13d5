/*
 * Builds report designs as plain values and finds their parts by name. The control factories share
 * one helper for name, kind and geometry, then set what is particular to their kind; the modifiers
 * return changed copies, so calls can be chained before a band takes the finished list. Lookups in
 * bands and designs go through one search, and a miss is thrown as a db::Error.
 */
#include "reports/kit/ReportDesign.h"

namespace tv {

namespace {

// Linear search ignoring case; with duplicate names the first in list order wins. The result
// points into the list itself, so a caller can edit the item in place.
template <class List> auto* findByName(List& list, const QString& name) {
    for (auto& item : list)
        if (item.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &item;
    // The operand of decltype is not evaluated, so front() is harmless on an empty list; it gives
    // the null the same pointer type, const included, as the return above.
    return static_cast<decltype(&list.front())>(nullptr);
}

ReportControl makeControl(ReportControlKind kind, const QString& name, double left, double top, double width,
                          double height) {
    ReportControl c;
    c.Name = name;
    c.Kind = kind;
    c.Left = left;
    c.Top = top;
    c.Width = width;
    c.Height = height;
    return c;
}

} // namespace

// Only builds the error; the caller throws it. The two-argument arg() fills both places in one
// pass, so a name containing "%1" is kept literally.
db::Error ReportNoItem(const QString& what, const QString& name) {
    return db::Error(db::E_NOITEM, QStringLiteral("Item cannot be found in the collection corresponding to the "
                                                  "requested name or ordinal (%1 %2).")
                                       .arg(what, name));
}

ReportControl ReportControl::label(const QString& name, double left, double top, double width, double height,
                                   const QString& caption) {
    ReportControl c = makeControl(ReportControlKind::Label, name, left, top, width, height);
    c.Caption = caption;
    return c;
}

ReportControl ReportControl::textBox(const QString& name, double left, double top, double width, double height,
                                     const QString& field, const QString& format) {
    ReportControl c = makeControl(ReportControlKind::TextBox, name, left, top, width, height);
    c.DataField = field;
    c.Format = format;
    return c;
}

ReportControl ReportControl::line(const QString& name, double left, double top, double width, double height) {
    return makeControl(ReportControlKind::Line, name, left, top, width, height);
}

ReportControl ReportControl::shape(const QString& name, double left, double top, double width, double height) {
    return makeControl(ReportControlKind::Shape, name, left, top, width, height);
}

// Works on a copy: the control it is called on stays unchanged, and the setting is lost unless the
// result is used.
ReportControl ReportControl::align(ReportAlign a) const {
    ReportControl c = *this;
    c.Alignment = a;
    return c;
}

ReportControl ReportControl::hidden() const {
    ReportControl c = *this;
    c.Visible = false;
    return c;
}

ReportControl ReportControl::font(const ReportFont& f) const {
    ReportControl c = *this;
    c.Font = f;
    return c;
}

// The list is taken by value and moved in, so a temporary list is not copied again.
ReportBand ReportBand::make(const QString& name, BandKind kind, int level, double height,
                            std::vector<ReportControl> controls) {
    ReportBand b;
    b.Name = name;
    b.Kind = kind;
    b.Level = level;
    b.Height = height;
    b.controls = std::move(controls);
    return b;
}

// The reference points into the controls vector, so adding or removing controls can invalidate it.
ReportControl& ReportBand::Controls(const QString& name) {
    if (ReportControl* c = findByName(controls, name))
        return *c;
    // The band's name goes in front: control "Total" missing from band "Detail" is reported as
    // "control Detail.Total".
    throw ReportNoItem(QStringLiteral("control"), Name + QLatin1Char('.') + name);
}

const ReportControl& ReportBand::Controls(const QString& name) const {
    // Casting const away is sound because the other overload only searches, and the result becomes
    // const again on return.
    return const_cast<ReportBand*>(this)->Controls(name);
}

ReportBand& ReportDesign::Sections(const QString& name) {
    if (ReportBand* b = findByName(bands, name))
        return *b;
    throw ReportNoItem(QStringLiteral("section"), name);
}

const ReportBand& ReportDesign::Sections(const QString& name) const {
    return const_cast<ReportDesign*>(this)->Sections(name);
}

} // namespace tv
