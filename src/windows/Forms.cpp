/*
 * Keeps the list of loaded forms and the slot for the main form, and takes a form from loading to
 * unloading, whether its window is closed or the program calls for it. A close event goes through
 * Forms::unload, where the form may refuse; once it agrees, it leaves the list and its window is
 * hidden and deleted later. The list and the slot hold plain pointers and own nothing, so Form's
 * destructor clears them too. The rest registers form factories by name, converts colours and
 * captions, and colours, marks and translates a form through SetupForm.
 */
#include "windows/Forms.h"

#include "core/PublicDec.h"
#include "core/Trace.h"
#include "platform/Platform.h"
#include "windows/QtPlatform.h"
#include "windows/TranslateForm.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>
#include <algorithm>

namespace tv {

namespace {

std::vector<Form*>& loadedList() {
    static std::vector<Form*> list;
    return list;
}

Form*& mainFormSlot() {
    static Form* main = nullptr;
    return main;
}

// The order matters where classes derive from one another: QCheckBox and QRadioButton are both
// QAbstractButton, so they are tested first, or they would count as command buttons. A null object
// fails every cast and comes out as Other.
ControlKind kindOf(QObject* o) {
    if (qobject_cast<QAction*>(o) || qobject_cast<QMenu*>(o))
        return ControlKind::MenuItem;
    if (qobject_cast<QCheckBox*>(o))
        return ControlKind::CheckBox;
    if (qobject_cast<QRadioButton*>(o))
        return ControlKind::OptionButton;
    if (qobject_cast<QAbstractButton*>(o))
        return ControlKind::CommandButton;
    if (qobject_cast<QLabel*>(o))
        return ControlKind::Label;
    if (qobject_cast<QLineEdit*>(o) || qobject_cast<QTextEdit*>(o) || qobject_cast<QPlainTextEdit*>(o))
        return ControlKind::TextBox;
    if (qobject_cast<QDateTimeEdit*>(o) || qobject_cast<QCalendarWidget*>(o))
        return ControlKind::DatePicker;
    if (qobject_cast<QListView*>(o))
        return ControlKind::ListBox;
    if (qobject_cast<QTreeView*>(o) || qobject_cast<QTableView*>(o))
        return ControlKind::ListView;
    if (qobject_cast<QToolBar*>(o))
        return ControlKind::Toolbar;
    if (qobject_cast<QTabWidget*>(o) || qobject_cast<QTabBar*>(o))
        return ControlKind::TabStrip;
    if (qobject_cast<QGroupBox*>(o))
        return ControlKind::Frame;
    if (qobject_cast<QComboBox*>(o))
        return ControlKind::ComboBox;
    return ControlKind::Other;
}

// Unloads the form when the operator closes its window.
class CloseWatcher : public QObject {
public:
    CloseWatcher(Form* form, QObject* parent) : QObject(parent), form_(form) {}
    // Returning false lets the close go on, true stops it here. A close that arrives while the
    // form is still being asked finds unload returning at once with the form not unloaded, so it
    // is ignored as a refusal is.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Close || form_->isUnloaded())
            return false;
        Forms::unload(*form_);
        if (form_->isUnloaded())
            return false;
        e->ignore(); // the form refused
        return true;
    }

private:
    Form* form_;
};

} // namespace

Form::Form(QWidget* self) : self_(self) {
    closeWatcher_ = new CloseWatcher(this, self);
    self->installEventFilter(closeWatcher_);
}

// Covers a form destroyed without having been unloaded; after an unload both steps find nothing to
// remove.
Form::~Form() {
    if (mainFormSlot() == this)
        mainFormSlot() = nullptr;
    auto& list = loadedList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Form::ShowModal() {
    if (ModalDriver* driver = platform().modal.get())
        driver->showModal(*self_);
    else
        QtModalDriver().showModal(*self_);
}

// A kind given by the caller stands as it is; only Auto is worked out from the object's class.
void Form::addControl(QObject* obj, ControlKind kind) {
    controls_.push_back(Control{obj, kind == ControlKind::Auto ? kindOf(obj) : kind});
}

void Forms::loaded(Form& form) {
    // Listed before formLoad runs, so that Forms::find already finds the form from its own load
    // code.
    loadedList().push_back(&form);
    form.formLoad();
}

void Forms::unload(Form& form) {
    // Stops a second unload started from within formQueryUnload or formUnload, and one on a form
    // already gone.
    if (form.unloading_ || form.unloaded_)
        return;
    form.unloading_ = true;
    if (!form.formQueryUnload()) {
        // Cleared on a refusal, or the form could never be asked again.
        form.unloading_ = false;
        return;
    }
    // The form is still listed and its widgets still exist while this runs.
    form.formUnload();
    form.unloaded_ = true;
    if (mainFormSlot() == &form)
        mainFormSlot() = nullptr;
    auto& list = loadedList();
    list.erase(std::remove(list.begin(), list.end(), &form), list.end());
    QWidget* w = form.widget();
    // Hidden at once, but deleted only from the event loop: this may be running inside the
    // widget's own close event, which must not lose its object.
    w->hide();
    // An MDI child goes with its frame.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        sub->deleteLater();
    else
        w->deleteLater();
}

// The name must match in case too. Of several forms with the same name, the one loaded first is
// returned.
Form* Forms::find(const QString& name) {
    for (Form* f : loadedList())
        if (!f->isUnloaded() && f->formName() == name)
            return f;
    return nullptr;
}

void Forms::setMainForm(Form* form) {
    mainFormSlot() = form;
}

Form* Forms::mainForm() {
    Form* f = mainFormSlot();
    return f && !f->isUnloaded() ? f : nullptr;
}

std::vector<Form*> Forms::loadedForms() {
    // A copy, so a caller can unload forms while walking it; the pointers in the copy are not
    // updated as forms go.
    return loadedList();
}

namespace {
std::map<QString, FormFactory>& classMap() {
    // Built at the first call, so a registration made during static initialisation finds the map
    // ready.
    static std::map<QString, FormFactory> m;
    return m;
}
} // namespace

bool registerFormClass(const QString& name, FormFactory factory) {
    // Registering a name again replaces its earlier factory.
    classMap()[name] = std::move(factory);
    return true;
}

const std::map<QString, FormFactory>& formClasses() {
    return classMap();
}

QColor colorFromRgb(int32_t rgb) {
    if (rgb < 0)
        return QColor();
    // Red is the lowest byte: 0x0080FF gives red 255, green 128, blue 0. A negative value gives an
    // invalid colour, which SetupForm takes as nothing to paint.
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

int32_t colorToRgb(const QColor& c) {
    // A colour held in another form, such as HSV, is converted first. Alpha is dropped, and an
    // invalid colour comes out as 0, the same as black.
    const QColor r = c.toRgb();
    return int32_t(r.red()) | (int32_t(r.green()) << 8) | (int32_t(r.blue()) << 16);
}

// "&Save && Close" becomes "Save & Close": a doubled ampersand is one real character, a single one
// is dropped, also at the end of the text.
QString captionToPlainText(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue; // an access-key marker
        }
        out += caption[i];
    }
    return out;
}

QString plainTextToCaption(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

void setCaption(QObject* control, const QString& text) {
    // A menu is a widget as well, and would otherwise have its window title set rather than the
    // text shown in the menu bar.
    if (auto* m = qobject_cast<QMenu*>(control))
        control = m->menuAction();
    if (auto* a = qobject_cast<QAction*>(control)) {
        a->setText(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(control)) {
        b->setText(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(control)) {
        g->setTitle(text);
    } else if (auto* l = qobject_cast<QLabel*>(control)) {
        // Captions are plain text ("<Special> Everyone" is not markup).
        if (l->textFormat() == Qt::AutoText)
            l->setTextFormat(Qt::PlainText);
        // QLabel treats an ampersand as an access key only when it has a buddy; without one the
        // markers would be shown, so they are taken out.
        l->setText(l->buddy() ? text : captionToPlainText(text));
    } else if (auto* w = qobject_cast<QWidget*>(control)) {
        w->setWindowTitle(text);
    }
}

QString caption(const QObject* control) {
    if (auto* m = qobject_cast<const QMenu*>(control))
        control = m->menuAction();
    if (auto* a = qobject_cast<const QAction*>(control))
        return a->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(control))
        return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(control))
        return g->title();
    // Ampersands are doubled again, so the result can go back through setCaption: a label showing
    // "R&D" gives "R&&D". An access-key marker removed when the caption was set does not return.
    if (auto* l = qobject_cast<const QLabel*>(control))
        return l->buddy() ? l->text() : plainTextToCaption(l->text());
    if (auto* w = qobject_cast<const QWidget*>(control))
        return w->windowTitle();
    return QString();
}

void setBackColor(QWidget* w, const QColor& c) {
    // A main window's colour is its screens' area: a palette on the window itself would reach its menu bar and
    // toolbars, which keep the desktop's look.
    if (auto* main = qobject_cast<QMainWindow*>(w)) {
        if (auto* area = qobject_cast<QMdiArea*>(main->centralWidget()))
            area->setBackground(c);
        else if (QWidget* central = main->centralWidget())
            setBackColor(central, c);
        return;
    }
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    // Input fields paint their text area in the base colour.
    if (qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractItemView*>(w) ||
        qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w))
        p.setColor(QPalette::Base, c);
    // Buttons and combo boxes fill their background in the button colour: a light box on the coloured screen.
    // They fill in the screen's colour instead; a button still draws its face.
    if (w->backgroundRole() == QPalette::Button)
        w->setBackgroundRole(QPalette::Window);
    // The style's grey for disabled text is close to the classic grey screen colour; keep it readable.
    const QColor grey = c.lightness() > 128 ? c.darker(170) : c.lighter(170);
    // Only the disabled group changes. On a background of 192 in each channel the lightness is
    // above 128, so the grey is 192 / 1.7, about 113; a dark background gets a lighter one.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, grey);
    w->setPalette(p);
    // Options and check boxes let what they stand on show through: a frame shades its inside a little, and a
    // filled option would stand out from it as a band.
    w->setAutoFillBackground(!qobject_cast<QRadioButton*>(w) && !qobject_cast<QCheckBox*>(w));
}

void SetupForm(Form& form, int32_t colour) {
    Trace t(QStringLiteral("MRC:8"));
    // Zero counts as no colour given, so black cannot be asked for here. Should the default be
    // negative, the colouring is skipped, but the form is still marked and translated.
    const QColor c = colorFromRgb(colour > 0 ? colour : BackgroundColor);
    t.run([&] {
        if (c.isValid())
            setBackColor(form.widget(), c);
    });
    for (const Control& ctl : form.controls()) {
        // Menu actions are not widgets and are passed over, as is a control whose object is null.
        auto* w = qobject_cast<QWidget*>(ctl.object.data());
        if (!w || !c.isValid())
            continue;
        // "cb" also covers "cbo".
        const QString n = ctl.name().toLower();
        // Names are compared in lower case, so "fraTotals" and "CboType" both match. Controls with
        // other prefixes get no palette of their own here.
        if (n.startsWith(QLatin1String("fra")) || n.startsWith(QLatin1String("opt")) ||
            n.startsWith(QLatin1String("txh")) || n.startsWith(QLatin1String("cb")))
            t.run([&] { setBackColor(w, c); });
    }
    MarkFormSetUp(form);
    if (TranslationActive)
        t.run([&] { TranslateForm(form); });
}

} // namespace tv
