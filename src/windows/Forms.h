#pragma once
// The windows framework: every window of the console is a Form. A form builds its widgets in its constructor
// (no other effects there, so a tool can build it to read its texts) and lists its controls in the order that
// SetupForm and the translator walk them. Its load handler runs when the form is first touched through Forms.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tv {

// What a control is for the translator; Auto takes it from the Qt class (see Form::addControl).
enum class ControlKind {
    Auto,
    Label,         // QLabel
    CheckBox,      // QCheckBox
    OptionButton,  // QRadioButton
    CommandButton, // other buttons
    MenuItem,      // QAction, or a QMenu (its menu action)
    TextBox,       // QLineEdit, QTextEdit, QPlainTextEdit
    ListBox,       // QListView, QListWidget
    DatePicker,    // QDateTimeEdit, QCalendarWidget
    ListView,      // QTreeView, QTableView (default for item views)
    Toolbar,       // QToolBar; only the one named Toolbar1 is translated
    FlexGrid,      // an item view whose header columns are translated
    DataGrid,      // likewise
    TabStrip,      // QTabWidget, QTabBar
    Frame,         // QGroupBox
    ComboBox,      // QComboBox
    Picture,       // pictures and images
    Other,
};

struct Control {
    QPointer<QObject> object;
    ControlKind kind = ControlKind::Other;
    QString name() const { return object ? object->objectName() : QString(); }
};

class Forms;

class Form {
public:
    // self is the form's own widget (the form class derives from a QWidget class and from Form).
    explicit Form(QWidget* self);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    QWidget* widget() const { return self_; }
    QString formName() const { return self_->objectName(); }
    const std::vector<Control>& controls() const { return controls_; }
    bool isUnloaded() const { return unloaded_; }
    // Shows the form modally through the platform's modal driver (tests script it); returns once the form has
    // been hidden, closed or unloaded.
    void ShowModal();

protected:
    // Appends a control to the form's ordered list and returns it, so a constructor can write
    // `lblInfo = control(new QLabel(this), "lblInfo")`.
    template <class T> T* control(T* obj, const char* name, ControlKind kind = ControlKind::Auto) {
        obj->setObjectName(QString::fromLatin1(name));
        addControl(obj, kind);
        return obj;
    }
    void addControl(QObject* obj, ControlKind kind = ControlKind::Auto);

    // The load handler (runs once, when the form is first touched); the question asked before an unload or a
    // close of the window (false keeps the form); the unload handler.
    virtual void formLoad() {}
    virtual bool formQueryUnload() { return true; }
    virtual void formUnload() {}
    // Runs after the translator has replaced the form's texts: a form whose captions follow its state sets
    // them again.
    virtual void formTranslated() {}

private:
    friend class Forms;
    friend void TranslateForm(Form& form);
    QWidget* self_;
    std::vector<Control> controls_;
    QObject* closeWatcher_ = nullptr;
    bool unloading_ = false;
    bool unloaded_ = false;
};

// The registry of loaded forms: one shared instance per form class.
class Forms {
public:
    // The form's instance; touching an unloaded form creates it and runs its load handler.
    template <class F> static F& get() {
        QPointer<F>& p = slot<F>();
        if (!p || p->isUnloaded()) {
            F* f = new F();
            p = f;
            loaded(*f);
        }
        return *p;
    }
    template <class F> static bool isLoaded() {
        QPointer<F>& p = slot<F>();
        return p && !p->isUnloaded();
    }
    template <class F> static void unload() {
        if (isLoaded<F>())
            unload(*slot<F>());
    }
    // Unless the form refuses, runs its unload handler, hides it and destroys it once control returns to the
    // event loop.
    static void unload(Form& form);
    // A loaded form by its name, or nullptr.
    static Form* find(const QString& name);
    // The main window, in which the screens open and on which waiting windows centre: it names itself when it
    // loads; nullptr while there is none. Other libraries reach it here, never by its name.
    static void setMainForm(Form* form);
    static Form* mainForm();
    // The loaded forms in the order they were loaded.
    static std::vector<Form*> loadedForms();

private:
    template <class F> static QPointer<F>& slot() {
        static QPointer<F> p;
        return p;
    }
    static void loaded(Form& form);
};

// Every form class registers a factory under its name, so tools can build each window as it is built
// (without running its load handler).
using FormFactory = std::function<std::unique_ptr<Form>()>;
bool registerFormClass(const QString& name, FormFactory factory);
const std::map<QString, FormFactory>& formClasses();

#define TV_REGISTER_FORM(Class)                                                                                        \
    static const bool tvFormRegistered_##Class =                                                                       \
        ::tv::registerFormClass(QStringLiteral(#Class), [] { return std::unique_ptr<::tv::Form>(new Class()); })

// Layouts are given in twips; 15 twips make one pixel at 96 dpi logical.
constexpr int TwipsPerPixel = 15;
constexpr int twipsToPixels(double twips) {
    return static_cast<int>(twips >= 0 ? twips / TwipsPerPixel + 0.5 : twips / TwipsPerPixel - 0.5);
}
constexpr int pixelsToTwips(int pixels) {
    return pixels * TwipsPerPixel;
}

// Stored colour numbers keep red in the low byte. Negative values (system colours) give an invalid colour.
QColor colorFromRgb(int32_t rgb);
int32_t colorToRgb(const QColor& c);

// In a caption "&" marks the access key, "&&" is a literal ampersand. Buttons, menu
// items, tabs and frames read it the same way; a label without a buddy, and a window title, do not.
QString captionToPlainText(const QString& caption);
QString plainTextToCaption(const QString& text);
void setCaption(QObject* control, const QString& caption);
QString caption(const QObject* control);

// Paints a control's (or a form's) background in the colour; a main window's is its screens' area, never its
// menu bar or toolbars.
void setBackColor(QWidget* w, const QColor& c);

// Gives the form, and its controls whose names begin "fra", "opt", "cbo", "txh" or "cb", the background colour
// (colour > 0, else BackgroundColor), then translates the form while a translation is active.
void SetupForm(Form& form, int32_t colour);

} // namespace tv
