// Every caption of the group screen and its pop-ups fits its control in every language, the texts that follow
// the group type included.
#include "GroupScreenFixture.h"
#include "support/TestForms.h"
#include "groups/screen/GroupScreenData.h"
#include "windows/TranslateForm.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

namespace tv::grouptest {
namespace {

TEST_F(GroupScreenTest, NoCaptionIsWiderThanItsControlInAnyLanguage) {
    for (const char* language : {"English", "German", "French", "Spanish", "Italian", "Portuguese"}) {
        SCOPED_TRACE(language);
        LanguageName = QString::fromLatin1(language);
        TranslationActive = LanguageName != QLatin1String("English");
        if (TranslationActive) {
            // Stops the test at once, because without the loaded texts the widths measured below
            // would not be those of this language.
            ASSERT_TRUE(LoadTranslation(LanguageName));
        }
        for (const char* window : {"frmGrpUsers", "frmOneLiner", "frmAddCheckedGroup"}) {
            // A new form for each language means TranslateForm starts from the built-in captions
            // and not from an earlier translation.
            std::unique_ptr<Form> form = formClasses().at(QString::fromLatin1(window))();
            if (TranslationActive)
                TranslateForm(*form);
            EXPECT_TRUE(OverflowingCaptions(*form).isEmpty()) << window << "\n" << lines(OverflowingCaptions(*form));
            // Only the group screen has captions that follow the group type. For the two pop-ups
            // the cast gives null and the check above is enough.
            auto* s = dynamic_cast<frmGrpUsers*>(form.get());
            if (!s)
                continue;
            for (int type = 0; type < 3; ++type) {
                const auto texts = groups::TextsForGroupType(type, LanguageName, TranslatedMessages);
                ASSERT_TRUE(texts);
                // An empty caption would fit any control, so the width check would pass without
                // testing anything.
                ASSERT_FALSE(texts->resyncCaption.isEmpty());
                setCaption(s->cmdResyncGroups, texts->resyncCaption);
                setCaption(s->cbReinitializeGroups, texts->rebuildCaption);
                setCaption(s->lblGroupStartup, texts->startUpCaption);
                // Each type overwrites the same three captions on one form, so they are measured
                // before the next pass replaces them.
                EXPECT_TRUE(OverflowingCaptions(*s).isEmpty()) << "group type " << type << "\n"
                                                               << lines(OverflowingCaptions(*s));
            }
        }
    }
}

} // namespace
} // namespace tv::grouptest
