// Every caption of the report screen fits its control in every language, both captions of the select-all
// button, the three tabs and the dates of the pickers included.
#include "report_screen_fixture.h"
#include "support/TestForms.h"
#include "windows/TranslateForm.h"

#include <QAbstractButton>
#include <QTabBar>
#include <QTabWidget>

namespace tv::screentest {
namespace {

// The controls whose caption needs more room than the control has.
QStringList overflowing(frmGenerateReports& s) {
    QStringList out = OverflowingCaptions(s);
    const int tabs = s.tbsReportTypes->tabBar()->sizeHint().width();
    if (tabs > s.tbsReportTypes->width())
        out << QStringLiteral("the tabs need %1 px, the strip has %2").arg(tabs).arg(s.tbsReportTypes->width());
    return out;
}

TEST_F(ReportScreenTest, NoCaptionIsWiderThanItsControlInAnyLanguage) {
    for (const char* language : {"English", "German", "French", "Spanish", "Italian", "Portuguese"}) {
        SCOPED_TRACE(language);
        LanguageName = QString::fromLatin1(language);
        TranslationActive = LanguageName != QLatin1String("English");
        if (TranslationActive) {
            ASSERT_TRUE(LoadTranslation(LanguageName));
        }
        std::unique_ptr<Form> form = formClasses().at(QStringLiteral("frmGenerateReports"))();
        auto& s = dynamic_cast<frmGenerateReports&>(*form);
        if (TranslationActive)
            TranslateForm(s);
        EXPECT_TRUE(overflowing(s).isEmpty()) << overflowing(s).join(QLatin1Char('\n')).toStdString();
        const std::pair<int, QString> captions[] = {{355, QStringLiteral("&Select All")},
                                                    {356, QStringLiteral("De&select All")}};
        for (const auto& [message, english] : captions) {
            setCaption(s.cmdSelectAllPrinters, Translate(message, english));
            EXPECT_TRUE(overflowing(s).isEmpty()) << overflowing(s).join(QLatin1Char('\n')).toStdString();
        }
        // The screen's messages have a text of their own in each language.
        if (TranslationActive)
            for (int message : {221, 225, 226, 355, 356}) {
                const QString english = message > 300 ? captions[message - 355].second : RequestMessageText(message);
                EXPECT_NE(Translate(message, english), english) << message;
                EXPECT_FALSE(Translate(message, english).isEmpty()) << message;
            }
    }
}

} // namespace
} // namespace tv::screentest
