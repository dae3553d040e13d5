// Every caption of the group screen and its pop-ups fits its control in every language, the texts that follow
// the group type included.
#include "GroupScreenFixture.h"
#include "groups/screen/GroupScreenData.h"
#include "windows/TranslateForm.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

namespace tv::grouptest {
namespace {

// The controls whose caption needs more room than the control has.
QStringList overflowing(Form& form) {
    QStringList out;
    for (const Control& c : form.controls()) {
        auto* w = qobject_cast<QWidget*>(c.object.data());
        QString text;
        int need = 0, room = 0;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = b->text();
            need = b->sizeHint().width();
            room = b->width();
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            text = l->text();
            // A wrapped label must hold its lines; another its one line.
            need = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().width();
            room = l->wordWrap() ? l->height() : l->width();
        }
        if (!text.isEmpty() && need > room)
            out << QStringLiteral("%1 \"%2\": needs %3 px, has %4").arg(c.name(), text).arg(need).arg(room);
    }
    return out;
}

TEST_F(GroupScreenTest, NoCaptionIsWiderThanItsControlInAnyLanguage) {
    for (const char* language : {"English", "German", "French", "Spanish", "Italian", "Portuguese"}) {
        SCOPED_TRACE(language);
        LanguageName = QString::fromLatin1(language);
        TranslationActive = LanguageName != QLatin1String("English");
        if (TranslationActive) {
            ASSERT_TRUE(LoadTranslation(LanguageName));
        }
        for (const char* window : {"frmGrpUsers", "frmOneLiner", "frmAddCheckedGroup"}) {
            std::unique_ptr<Form> form = formClasses().at(QString::fromLatin1(window))();
            if (TranslationActive)
                TranslateForm(*form);
            EXPECT_TRUE(overflowing(*form).isEmpty()) << window << "\n" << lines(overflowing(*form));
            auto* s = dynamic_cast<frmGrpUsers*>(form.get());
            if (!s)
                continue;
            for (int type = 0; type < 3; ++type) {
                const auto texts = groups::TextsForGroupType(type, LanguageName, TranslatedMessages);
                ASSERT_TRUE(texts);
                ASSERT_FALSE(texts->resyncCaption.isEmpty());
                setCaption(s->cmdResyncGroups, texts->resyncCaption);
                setCaption(s->cbReinitializeGroups, texts->rebuildCaption);
                setCaption(s->lblGroupStartup, texts->startUpCaption);
                EXPECT_TRUE(overflowing(*s).isEmpty()) << "group type " << type << "\n" << lines(overflowing(*s));
            }
        }
    }
}

} // namespace
} // namespace tv::grouptest
