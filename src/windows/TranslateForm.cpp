/*
 * Puts a form's texts into the chosen language by position. FormTextPairs lists the title and then
 * the controls' texts as pairs of readers and setters, and TranslateForm walks that list beside
 * TranslationEntries, two entries to a pair. The order and number of pairs are therefore tied to
 * the table: one pair more or less shifts each text after it. MarkFormSetUp flags a form as ready,
 * and TranslateHiddenForms translates the flagged ones that are loaded but hidden.
 */
#include "windows/TranslateForm.h"

#include "core/PublicDec.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include "windows/Forms.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <type_traits>

namespace tv {

namespace {

// One line of a pair, read and set through a guarded pointer: an object that is gone reads "" and takes nothing
// (a failed assignment). A setter that returns bool says itself whether it took the text.
template <class T, class Get, class Set>
void guardedLine(std::function<QString()>& read, std::function<bool(const QString&)>& write, T* object, Get get,
                 Set set) {
    // Both functions hold their own copy of the QPointer, which turns null when the object is
    // destroyed, so a pair may outlive its control.
    QPointer<T> p(object);
    read = [p, get] { return p ? get(p.data()) : QString(); };
    write = [p, set](const QString& s) {
        if (!p)
            return false;
        if constexpr (std::is_same_v<std::invoke_result_t<Set, T*, const QString&>, bool>) {
            return set(p.data(), s);
        } else {
            set(p.data(), s);
            return true;
        }
    };
}

// Without a tip the second half stays empty. TranslateForm skips an empty setter without counting
// a failure, yet the pair still uses up two entries.
TextPair captionAndTip(QObject* o, bool withTip) {
    TextPair t;
    guardedLine(
        t.first, t.setFirst, o, [](QObject* c) { return caption(c); },
        [](QObject* c, const QString& s) { setCaption(c, s); });
    if (withTip)
        guardedLine(
            t.second, t.setSecond, o,
            [](QObject* c) { return c->isWidgetType() ? static_cast<QWidget*>(c)->toolTip() : QString(); },
            [](QObject* c, const QString& s) {
                // An object that is not a widget has no tool tip here: it reads as "" and refuses
                // the text, which counts as failed.
                if (!c->isWidgetType())
                    return false;
                static_cast<QWidget*>(c)->setToolTip(s);
                return true;
            });
    return t;
}

// The tip stays in the second half and the first is emptied, so the entry for the caption is
// passed over and the tip is read from the one after it.
TextPair tipOnly(QObject* o) {
    TextPair t = captionAndTip(o, true);
    t.first = nullptr;
    t.setFirst = nullptr;
    return t;
}

void addToolbarPairs(QToolBar* tb, std::vector<TextPair>& out) {
    for (QAction* a : tb->actions()) {
        // Separators take no pair and so no entries; adding or removing one leaves the other
        // positions as they are.
        if (a->isSeparator())
            continue;
        TextPair t;
        guardedLine(
            t.first, t.setFirst, a, [](QAction* x) { return x->text(); },
            [](QAction* x, const QString& s) { x->setText(s); });
        guardedLine(
            t.second, t.setSecond, a, [](QAction* x) { return x->toolTip(); },
            [](QAction* x, const QString& s) { x->setToolTip(s); });
        out.push_back(std::move(t));
    }
}

void addColumnPairs(QAbstractItemView* view, std::vector<TextPair>& out) {
    QAbstractItemModel* m = view->model();
    if (!m)
        return;
    // Each column takes a whole pair though only the first half is used. The column count is that
    // of the moment of listing, so the model must have its columns by then.
    for (int c = 0; c < m->columnCount(); ++c) {
        TextPair t;
        // A model that keeps no headers refuses, which counts as a failed assignment.
        guardedLine(
            t.first, t.setFirst, m, [c](QAbstractItemModel* x) { return x->headerData(c, Qt::Horizontal).toString(); },
            [c](QAbstractItemModel* x, const QString& s) { return x->setHeaderData(c, Qt::Horizontal, s); });
        out.push_back(std::move(t));
    }
}

void addTabPairs(QObject* o, std::vector<TextPair>& out) {
    // A tab widget is set through itself, so it lays its pages out again.
    auto count = [](QObject* x) {
        if (auto* w = qobject_cast<QTabWidget*>(x))
            return w->count();
        if (auto* b = qobject_cast<QTabBar*>(x))
            return b->count();
        return 0;
    };
    // An object that is neither a tab widget nor a tab bar counts 0 tabs and adds nothing, so the
    // casts in the lambdas below find one or the other.
    for (int i = 0, n = count(o); i < n; ++i) {
        TextPair t;
        guardedLine(
            t.first, t.setFirst, o,
            [i](QObject* x) {
                if (auto* w = qobject_cast<QTabWidget*>(x))
                    return w->tabText(i);
                return qobject_cast<QTabBar*>(x)->tabText(i);
            },
            [i, count](QObject* x, const QString& s) {
                // Tabs may have been removed since the list was made; an index past the end is
                // refused and not passed on.
                if (i >= count(x))
                    return false;
                if (auto* w = qobject_cast<QTabWidget*>(x))
                    w->setTabText(i, s);
                else
                    qobject_cast<QTabBar*>(x)->setTabText(i, s);
                return true;
            });
        out.push_back(std::move(t));
    }
}

} // namespace

// The title comes first, then the controls in the order of form.controls(). A control whose object
// is gone, or of a kind not named in the switch, adds no pair and uses no entries.
std::vector<TextPair> FormTextPairs(Form& form) {
    std::vector<TextPair> out;
    {
        TextPair t;
        guardedLine(
            t.first, t.setFirst, form.widget(), [](QWidget* w) { return w->windowTitle(); },
            [](QWidget* w, const QString& s) { w->setWindowTitle(s); });
        out.push_back(std::move(t));
    }
    for (const Control& c : form.controls()) {
        QObject* o = c.object.data();
        if (!o)
            continue;
        switch (c.kind) {
        case ControlKind::Label:
        case ControlKind::CheckBox:
        case ControlKind::OptionButton:
        case ControlKind::CommandButton:
            out.push_back(captionAndTip(o, true));
            break;
        case ControlKind::MenuItem:
            out.push_back(captionAndTip(o, false));
            break;
        case ControlKind::TextBox:
        case ControlKind::ListBox:
        case ControlKind::DatePicker:
        case ControlKind::ListView:
            out.push_back(tipOnly(o));
            break;
        case ControlKind::Toolbar:
            // Other toolbars add no pairs, so their buttons are neither translated nor counted.
            if (auto* tb = qobject_cast<QToolBar*>(o); tb && c.name() == QLatin1String("Toolbar1"))
                addToolbarPairs(tb, out);
            break;
        case ControlKind::FlexGrid:
        case ControlKind::DataGrid:
            out.push_back(tipOnly(o));
            if (auto* v = qobject_cast<QAbstractItemView*>(o))
                addColumnPairs(v, out);
            break;
        case ControlKind::TabStrip:
            addTabPairs(o, out);
            break;
        default:
            break;
        }
    }
    return out;
}

void TranslateForm(Form& form) {
    const int number = FormNumber(form.formName());
    if (number == 0)
        return;
    const auto& e = TranslationEntries;
    size_t start = e.size();
    // A form's block starts at an even index, so only even ones are tried, and the first match
    // wins. Its id is not checked again later: from there on only the position counts.
    for (size_t i = 0; i < e.size(); i += 2)
        if (e[i].id == number) {
            start = i;
            break;
        }
    if (start == e.size())
        return;
    // Controls read only the window part; a position past its end is a failed assignment.
    size_t windowEnd = 0;
    // The window part is the unbroken run of ids up to 99 at the head of the table; the scan stops
    // at the first larger id.
    while (windowEnd < e.size() && e[windowEnd].id <= 99)
        ++windowEnd;

    int failed = 0;
    size_t pos = start;
    for (const TextPair& p : FormTextPairs(form)) {
        // The position is tested before the entry is read, so nothing past the window part is
        // touched. With start at 10 the title takes entry 10 and passes over 11; a label after it
        // takes its caption from 12 and its tip from 13.
        if (p.setFirst && !(pos < windowEnd && p.setFirst(e[pos].text)))
            ++failed;
        if (p.setSecond && !(pos + 1 < windowEnd && p.setSecond(e[pos + 1].text)))
            ++failed;
        pos += 2;
    }
    // The form is told even when some texts failed, and before any message appears.
    form.formTranslated();
    // A single failure is let pass; the message needs two or more, a language other than English
    // and installed prompts.
    if (LanguageName != QLatin1String("English") && failed >= 2)
        if (auto* pr = platform().prompts.get())
            pr->message(QStringLiteral("There were errors translating this page to ") + LanguageName +
                            QStringLiteral(".  If you notice problems with the page please either use the English "
                                           "Translation, Reinstall Tallyvane, or contact ") +
                            SupportAddress() + QStringLiteral(" for support."),
                        Buttons::Ok);
}

namespace {
// A property of the form's widget, so it goes with the form.
const char* const kSetUpProperty = "tvFormSetUp";
} // namespace

// TranslateHiddenForms passes over a form without this mark, so it must be set once the form's
// controls are ready to take texts.
void MarkFormSetUp(Form& form) {
    form.widget()->setProperty(kSetUpProperty, true);
}

void TranslateHiddenForms() {
    // The main form, visible forms and unloaded ones are left alone here. The unloaded test comes
    // before the calls on the widget.
    for (Form* form : Forms::loadedForms())
        if (form != Forms::mainForm() && !form->isUnloaded() && !form->widget()->isVisible() &&
            form->widget()->property(kSetUpProperty).toBool())
            TranslateForm(*form);
}

} // namespace tv
