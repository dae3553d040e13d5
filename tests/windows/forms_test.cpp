// The windows framework: the form registry, SetupForm, the layout and caption helpers, and the waiting window.
#include "support/TestEnv.h"
#include "windows/Forms.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "windows/frmWaiting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMdiArea>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace tv;

namespace {

void processDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class CountingForm : public QWidget, public Form {
public:
    CountingForm() : Form(this) { setObjectName(QStringLiteral("frmCounting")); }
    static inline int loads = 0, unloads = 0;
    bool refuse = false;

protected:
    void formLoad() override { ++loads; }
    bool formQueryUnload() override { return !refuse; }
    void formUnload() override { ++unloads; }
};

TEST(FormRegistryTest, TouchLoadsOnceUnloadDestroysCloseUnloads) {
    CountingForm::loads = CountingForm::unloads = 0;
    EXPECT_FALSE(Forms::isLoaded<CountingForm>());

    CountingForm& f = Forms::get<CountingForm>();
    EXPECT_EQ(&Forms::get<CountingForm>(), &f);
    EXPECT_EQ(CountingForm::loads, 1);
    EXPECT_TRUE(Forms::isLoaded<CountingForm>());
    EXPECT_EQ(Forms::find(QStringLiteral("frmCounting")), &f);

    QPointer<QWidget> first(&f);
    Forms::unload<CountingForm>();
    EXPECT_EQ(CountingForm::unloads, 1);
    EXPECT_FALSE(Forms::isLoaded<CountingForm>());
    EXPECT_EQ(Forms::find(QStringLiteral("frmCounting")), nullptr);
    processDeletes();
    EXPECT_TRUE(first.isNull());

    // Touching it again builds a new instance, whose load runs again; closing its window unloads it unless
    // the form refuses.
    CountingForm& second = Forms::get<CountingForm>();
    EXPECT_EQ(CountingForm::loads, 2);
    second.show();
    second.refuse = true;
    EXPECT_FALSE(second.close());
    Forms::unload<CountingForm>();
    EXPECT_TRUE(second.isVisible());
    EXPECT_TRUE(Forms::isLoaded<CountingForm>());
    second.refuse = false;
    EXPECT_TRUE(second.close());
    EXPECT_EQ(CountingForm::unloads, 2);
    EXPECT_FALSE(Forms::isLoaded<CountingForm>());
    processDeletes();
}

class ColourForm : public QWidget, public Form {
public:
    ColourForm() : Form(this) {
        setObjectName(QStringLiteral("frmOneLiner"));
        setWindowTitle(QStringLiteral("One Liner"));
        control(new QGroupBox(this), "fraOptions");
        control(new QRadioButton(this), "optFirst");
        control(new QCheckBox(this), "cboxShowAgain");
        control(new QLineEdit(this), "txhHeading");
        control(new QComboBox(this), "cbPrinterSelection");
        control(new QCheckBox(this), "CBOX1");
        control(new QLabel(this), "lblTitle");
        control(new QPushButton(this), "cmdOK");
    }
    // The colour the widget fills its background with (buttons fill theirs with the button colour unless told);
    // options and check boxes fill nothing, so the frame or screen they stand on shows, and only take the colour.
    bool coloured(const char* name, const QColor& c) const {
        auto* w = findChild<QWidget*>(QString::fromLatin1(name));
        const bool seeThrough = qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w);
        return w->autoFillBackground() != seeThrough && w->palette().color(w->backgroundRole()) == c;
    }
};

// A main window with its bars: the colour is the screens' area, never the menu bar or the toolbar.
class ColourMainWindow : public QMainWindow, public Form {
public:
    ColourMainWindow() : Form(this) {
        setObjectName(QStringLiteral("frmMainMenu"));
        control(menuBar()->addMenu(QStringLiteral("&Main")), "mnuFile");
        control(addToolBar(QStringLiteral("tools")), "Toolbar1")->addAction(QStringLiteral("Report"));
        area = new QMdiArea(this);
        setCentralWidget(area);
    }
    QMdiArea* area;
};

TEST_F(EnvTest, SetupFormColoursTheFormAndTheControlsNamedForIt) {
    struct Case {
        int32_t colour, setting;
        QColor expected;
    } cases[] = {
        {255, 65280, Qt::red},                     // the argument wins over the setting
        {0, 65280, Qt::green},                     // 0 takes the setting
        {int32_t(0x8000000F), 16711680, Qt::blue}, // a system colour takes the setting
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        BackgroundColor = c.setting;
        ColourForm f;
        SetupForm(f, c.colour);
        EXPECT_EQ(f.palette().color(QPalette::Window), c.expected);
        for (const char* name :
             {"fraOptions", "optFirst", "cboxShowAgain", "txhHeading", "cbPrinterSelection", "CBOX1"})
            EXPECT_TRUE(f.coloured(name, c.expected)) << name;
        for (const char* name : {"lblTitle", "cmdOK"})
            EXPECT_FALSE(f.findChild<QWidget*>(QString::fromLatin1(name))->autoFillBackground()) << name;
    }
}

TEST_F(EnvTest, SetupFormColoursAMainWindowsScreensAreaButNotItsBars) {
    BackgroundColor = 255;
    ColourMainWindow m;
    const QColor barBefore = m.menuBar()->palette().color(m.menuBar()->backgroundRole());
    const QColor toolsBefore = m.findChild<QToolBar*>()->palette().color(QPalette::Window);
    SetupForm(m, 0);
    EXPECT_EQ(m.area->background().color(), QColor(Qt::red));
    EXPECT_EQ(m.menuBar()->palette().color(m.menuBar()->backgroundRole()), barBefore);
    EXPECT_EQ(m.findChild<QToolBar*>()->palette().color(QPalette::Window), toolsBefore);
    EXPECT_NE(barBefore, QColor(Qt::red));
}

// A frame holding an option and a check box, as the language and pop-up screens have.
class FramedOptionsForm : public QWidget, public Form {
public:
    FramedOptionsForm() : Form(this) {
        setObjectName(QStringLiteral("frmLanguages"));
        frame = control(new QGroupBox(QStringLiteral("Options"), this), "fraLanguages");
        auto* layout = new QVBoxLayout(frame);
        layout->setSpacing(8);
        layout->addWidget(control(new QRadioButton(QStringLiteral("English"), frame), "optLanguage"));
        layout->addWidget(control(new QCheckBox(QStringLiteral("Again"), frame), "cboxAgain"));
        resize(400, 200);
        frame->setGeometry(10, 10, 380, 180);
    }
    QGroupBox* frame;
};

// What an operator sees: beside an option's text the frame it stands in shows, with no band of another shade.
TEST_F(EnvTest, AColouredFramesOptionsShowTheFrameBehindThem) {
    BackgroundColor = 0x00C0E0C8;
    FramedOptionsForm screen;
    SetupForm(screen, 0);
    screen.show();
    const QImage picture = screen.grab().toImage();
    // Right of each box's text inside the box, and just above the box, in the frame itself.
    for (const char* name : {"optLanguage", "cboxAgain"}) {
        auto* w = screen.findChild<QWidget*>(QString::fromLatin1(name));
        const QPoint inBox = w->mapTo(&screen, QPoint(w->width() - 4, w->height() / 2));
        const QPoint aboveBox = w->mapTo(&screen, QPoint(w->width() - 4, -2));
        ASSERT_TRUE(picture.rect().contains(inBox) && picture.rect().contains(aboveBox));
        EXPECT_EQ(picture.pixelColor(inBox), picture.pixelColor(aboveBox)) << name;
    }
}

TEST_F(EnvTest, SetupFormTranslatesOnlyWhileATranslationIsActive) {
    // The caption pair and one pair for each of the six controls that take one.
    TranslationEntries.assign(14, TranslationEntry{15, QString()});
    TranslationEntries[0].text = QStringLiteral("Una línea");
    InitFormNames();
    LanguageName = QStringLiteral("Spanish");
    ColourForm english;
    SetupForm(english, 0);
    EXPECT_EQ(english.windowTitle(), QStringLiteral("One Liner"));

    TranslationActive = true;
    ColourForm spanish;
    SetupForm(spanish, 0);
    EXPECT_EQ(spanish.windowTitle(), QStringLiteral("Una línea"));
    TranslationEntries.clear();
}

TEST(FormHelpersTest, TwipsColoursAndCaptions) {
    EXPECT_EQ(twipsToPixels(1440), 96);
    EXPECT_EQ(twipsToPixels(7), 0);
    EXPECT_EQ(twipsToPixels(8), 1);
    EXPECT_EQ(pixelsToTwips(96), 1440);

    EXPECT_EQ(colorFromRgb(255), QColor(Qt::red));
    EXPECT_EQ(colorFromRgb(12632256), QColor(192, 192, 192));
    EXPECT_EQ(colorFromRgb(0x00FF8040), QColor(0x40, 0x80, 0xFF));
    EXPECT_EQ(colorToRgb(QColor(0x40, 0x80, 0xFF)), 0x00FF8040);
    EXPECT_FALSE(colorFromRgb(int32_t(0x8000000F)).isValid());

    struct Case {
        const char* caption;
        const char* shown;
    } cases[] = {{"&File", "File"}, {"Groups && Users", "Groups & Users"}, {"B&&W Only", "B&W Only"}, {"End&", "End"}};
    for (const Case& c : cases)
        EXPECT_EQ(captionToPlainText(QString::fromUtf8(c.caption)), QString::fromUtf8(c.shown)) << c.caption;

    // A label without a buddy shows the caption's text; buttons keep the caption for their access key.
    QLabel label;
    setCaption(&label, QStringLiteral("Color && B&&W"));
    EXPECT_EQ(label.text(), QStringLiteral("Color & B&W"));
    EXPECT_EQ(caption(&label), QStringLiteral("Color && B&&W"));
    setCaption(&label, QStringLiteral("<Special> Everyone"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    QPushButton button;
    setCaption(&button, QStringLiteral("Color && B&&W"));
    EXPECT_EQ(button.text(), QStringLiteral("Color && B&&W"));
}

// Stands in for the main window, which lives in a library above this one and names itself when it loads.
class MainStandIn : public QWidget, public Form {
public:
    MainStandIn() : Form(this) { setObjectName(QStringLiteral("frmMainMenu")); }

protected:
    void formLoad() override { Forms::setMainForm(this); }
};

TEST_F(EnvTest, WaitingWindowOpensCentredOnTheMainWindow) {
    BackgroundColor = 255;
    MainStandIn& main = Forms::get<MainStandIn>();
    main.show();
    for (const QRect& g : {QRect(100, 80, 900, 700), QRect(420, 310, 500, 400), QRect(0, 0, 1600, 1000)}) {
        SCOPED_TRACE(g.x());
        main.setGeometry(g);
        frmWaiting& w = Forms::get<frmWaiting>();
        w.lblInfo->setText(QStringLiteral("Working..."));
        w.show();
        const QPoint delta = w.geometry().center() - main.geometry().center();
        EXPECT_LE(delta.manhattanLength(), 1) << delta.x() << "," << delta.y();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Please Wait..."));
        EXPECT_EQ(w.palette().color(QPalette::Window), QColor(Qt::red));
        Forms::unload<frmWaiting>();
    }
    Forms::unload<MainStandIn>();
    processDeletes();
}

} // namespace
