// Every screen that opens in the main window fits the main window's designed size in every language: what its
// layout needs at the least (or, for a screen placed in twips, where its last control ends) is no larger than
// the area a maximised screen gets.
#include "support/TestEnv.h"
#include "core/PublicDec.h"
#include "core/Translator.h"
#include "database/screen/RegisterDatabase.h"
#include "groups/screen/Groups.h"
#include "printers/screen/RegisterPrinters.h"
#include "reports/screen/RegisterReportScreen.h"
#include "startup/MenuScreens.h"
#include "startup/frmAbout.h"
#include "startup/frmLanguages.h"
#include "startup/frmMainMenu.h"
#include "startup/frmServiceControl.h"
#include "windows/TranslateForm.h"

#include <QApplication>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace tv {
namespace {

// The least room a screen can be shown in at the given width.
QSize LeastSize(QWidget& w, int width) {
    w.ensurePolished();
    QSize need = w.minimumSize();
    if (QLayout* l = w.layout()) {
        l->activate();
        const QSize least = l->totalMinimumSize();
        int height = least.height();
        // Wrapped texts take more lines at a narrower width.
        if (l->hasHeightForWidth())
            height = std::max(height, l->totalMinimumHeightForWidth(std::max(width, least.width())));
        need = need.expandedTo(QSize(least.width(), height));
    } else {
        const QRect r = w.childrenRect();
        need = need.expandedTo(QSize(r.right() + 1, r.bottom() + 1));
    }
    return need;
}

TEST(ScreenFitTest, EveryScreenFitsTheMainWindowInEveryLanguage) {
    TestEnv env;
    RegisterGroups();
    RegisterPrinters();
    RegisterReportScreen();
    RegisterDatabase();
    // The main window registers its own screens when it loads.
    if (!FindMenuScreen(QStringLiteral("mnuServiceManagement")))
        RegisterMenuScreen<frmServiceControl>(QStringLiteral("mnuServiceManagement"));
    if (!FindMenuScreen(QStringLiteral("mnuLanguage")))
        RegisterMenuScreen<frmLanguages>(QStringLiteral("mnuLanguage"));
    if (!FindMenuScreen(QStringLiteral("mnuAbout")))
        RegisterMenuScreen<frmAbout>(QStringLiteral("mnuAbout"));

    // The room a maximised screen gets in the main window at its designed size, toolbar shown.
    std::unique_ptr<Form> mainForm = formClasses().at(QStringLiteral("frmMainMenu"))();
    auto& main = dynamic_cast<frmMainMenu&>(*mainForm);
    main.show();
    ASSERT_EQ(main.size(), QSize(twipsToPixels(8880), twipsToPixels(7464)));
    auto* probe = new QWidget;
    QMdiSubWindow* sub = main.mdiArea->addSubWindow(probe);
    sub->showMaximized();
    QApplication::processEvents();
    const QSize room = probe->size();
    ASSERT_GE(room.width(), twipsToPixels(8880) - 20);
    delete sub;

    int screens = 0;
    for (const char* language : {"English", "Spanish", "German", "French", "Italian", "Portuguese"}) {
        SCOPED_TRACE(language);
        LanguageName = QString::fromLatin1(language);
        TranslationActive = LanguageName != QLatin1String("English");
        ASSERT_TRUE(LoadTranslation(LanguageName));
        for (const auto& [name, make] : formClasses()) {
            std::unique_ptr<Form> form = make();
            if (MenuItemOf(*form).isEmpty())
                continue;
            ++screens;
            if (TranslationActive)
                TranslateForm(*form);
            const QSize least = LeastSize(*form->widget(), room.width());
            EXPECT_LE(least.width(), room.width()) << name.toStdString();
            EXPECT_LE(least.height(), room.height()) << name.toStdString();
        }
    }
    // Every menu's screen was looked at, in each language.
    EXPECT_EQ(screens, 6 * 10);
    LanguageName = QStringLiteral("English");
    TranslationActive = false;
    LoadTranslation(LanguageName);
}

} // namespace
} // namespace tv
