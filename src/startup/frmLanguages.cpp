/*
 * Offers six languages as radio buttons and switches the program's language as soon as one is
 * clicked. One index ties together the name in kLanguageNames, the caption, the flag and the
 * option, so the lists must keep the same order and length. formLoad marks the language in use
 * without switching; optLanguage_Click hands a new choice to SwitchLanguage, with
 * translateMainWindow as the callback that renews the visible texts.
 */
#include "startup/frmLanguages.h"

#include "core/LanguageSwitch.h"
#include "core/PublicDec.h"
#include "core/Trace.h"
#include "core/Translator.h"
#include "windows/TranslateForm.h"
#include "windows/StartupPictures.h"
#include "startup/WebPages.h"
#include "startup/frmMainMenu.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tv {

TV_REGISTER_FORM(frmLanguages);

// These plain names identify a language to the code: they are compared with LanguageName and
// passed to SwitchLanguage. The operator sees kCaptions instead.
const std::array<const char*, 6> kLanguageNames = {"English", "Spanish", "German", "French", "Italian", "Portuguese"};

namespace {

// Held as UTF-8, so they must be read with fromUtf8. They do not go through Translate here, which
// lets readers find their language whatever the current one is.
const char* const kCaptions[6] = {"English [Native]",
                                  "Español [Traducción automática]",
                                  "Deutsch [Maschinelle Übersetzung]",
                                  "Français [Traduction automatique]",
                                  "Italiano [Traduzione automatica]",
                                  "Portuguese (Brasil)  [Tradução De Máquina]"};

// The title, the explanation and the button text serve twice: the constructor shows them as they
// are, and formLoad passes them to Translate with their text numbers.
const QString kTitle = QStringLiteral("Please select a Language");
const QString kExplanation = QStringLiteral(
    "We are currently considering placing Tallyvane in multiple languages and have used simple machine translation "
    "to tranlsate several Latin-based languages.  Although this method is only 70 + percent accurate, it should "
    "allow you to view our product a little closer to your own language.  We currently have users in a variety of "
    "countries and would like to professionally translate Tallyvane where there is a need.  If you use Tallyvane, or "
    "would like to use Tallyvane in a language other than English, please feel free to click the Request Language "
    "button below to submit a request.  We will be obtaining professional translations as the need arises.");
const QString kRequestLanguage = QStringLiteral("Request Language");

// The match is exact. An unknown or empty name gives 0, English, so the result can always be used
// as an index.
int indexOf(const QString& language) {
    for (int i = 0; i < int(kLanguageNames.size()); ++i)
        if (language == QLatin1String(kLanguageNames[size_t(i)]))
            return i;
    return 0;
}

} // namespace

frmLanguages::frmLanguages() : QWidget(nullptr), Form(this) {
    setObjectName(QStringLiteral("frmLanguages"));
    setWindowTitle(kTitle);
    resize(twipsToPixels(8880), twipsToPixels(6000));

    fraLanguages = control(new QGroupBox(QStringLiteral("Language Options"), this), "fraLanguages");
    auto* grid = new QGridLayout(fraLanguages);
    for (int i = 0; i < 6; ++i) {
        const QByteArray opt = "optLanguage(" + QByteArray::number(i) + ")";
        const QByteArray img = "imgFlags(" + QByteArray::number(i) + ")";
        imgFlags[size_t(i)] = control(new QLabel(fraLanguages), img.constData(), ControlKind::Picture);
        imgFlags[size_t(i)]->setPixmap(FlagPicture(i));
        optLanguage[size_t(i)] = control(new QRadioButton(fraLanguages), opt.constData());
        setCaption(optLanguage[size_t(i)], QString::fromUtf8(kCaptions[i]));
        grid->addWidget(imgFlags[size_t(i)], i, 0);
        grid->addWidget(optLanguage[size_t(i)], i, 1);
        // The index is captured by value, because the loop variable is gone by the time of a
        // click.
        connect(optLanguage[size_t(i)], &QRadioButton::clicked, this, [this, i] { optLanguage_Click(i); });
    }
    grid->setColumnStretch(1, 1);

    Label1 = control(new QLabel(this), "Label1");
    setCaption(Label1, kExplanation);
    Label1->setWordWrap(true);

    cmdLanguageSite = control(new QPushButton(kRequestLanguage, this), "cmdLanguageSite");
    connect(cmdLanguageSite, &QPushButton::clicked, this, [this] { cmdLanguageSite_Click(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraLanguages);
    layout->addWidget(Label1);
    layout->addWidget(cmdLanguageSite, 0, Qt::AlignLeft);
    layout->addStretch();
}

void frmLanguages::formLoad() {
    Trace t(QStringLiteral("FLA:1"));
    t.run([&] { SetupForm(*this, 0); });
    // The window is not in the language files' table of windows: its own texts come through Translate.
    t.run([&] {
        setWindowTitle(Translate(885, kTitle));
        setCaption(Label1, Translate(886, kExplanation));
        setCaption(cmdLanguageSite, Translate(887, kRequestLanguage));
    });
    // Showing the current choice is not a change of language: nothing is loaded or written.
    t.run([&] {
        // "French" gives index 3. setChecked does not emit clicked, so optLanguage_Click does not
        // run, and the stored index makes a click on the same option do nothing.
        SelectedLanguageIndex = indexOf(LanguageName);
        optLanguage[size_t(SelectedLanguageIndex)]->setChecked(true);
    });
    t.run([&] { setCaption(fraLanguages, Translate(250, QStringLiteral("Please Select A Language"))); });
}

// Renews the main window if there is one, then the frame caption of this window, then the hidden
// forms through TranslateHiddenForms.
void frmLanguages::translateMainWindow() {
    if (Form* main = Forms::mainForm())
        TranslateForm(*main);
    setCaption(fraLanguages, Translate(250, QStringLiteral("Please Select A Language")));
    TranslateHiddenForms();
}

void frmLanguages::optLanguage_Click(int index) {
    // A radio button emits clicked even when it is already selected, so the same index is turned
    // away to avoid loading the language again. The range test protects the array, since the
    // method is public.
    if (index == SelectedLanguageIndex || index < 0 || index >= int(kLanguageNames.size()))
        return;
    Trace t(QStringLiteral("FLA:2"));
    // Stored before the switch begins, so another click on the same option returns at once.
    SelectedLanguageIndex = index;
    SwitchLanguage(QString::fromLatin1(kLanguageNames[size_t(index)]), EnglishChoice::EndsTranslation, t,
                   [this] { translateMainWindow(); });
}

void frmLanguages::cmdLanguageSite_Click() {
    try {
        LaunchWebAddress(LanguagePageAddress());
    } catch (...) { // catch-all: a button's handler Qt calls
        // A button's handler: nothing may reach Qt's event loop, and the page is only a courtesy.
    }
}

} // namespace tv
