#include "windows/QtPlatform.h"
#include "support/ScriptedPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace tv {
namespace {

// What the message box showed; filled just before the test clicks one of its buttons.
struct BoxSeen {
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Has to be called before the box opens, because message() does not return until a button is
// clicked. The zero timer fires once the box's own event loop runs. seen is held by reference and
// must outlive that moment.
void clickWhenShown(BoxSeen& seen, QMessageBox::StandardButton which) {
    QTimer::singleShot(0, [&seen, which] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.text = box->text();
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        // The ampersand marks the keyboard shortcut in a button's text, so "&Yes" is recorded as
        // "Yes".
        for (QAbstractButton* b : box->buttons())
            seen.buttons << box->button(box->standardButton(b))->text().remove(QLatin1Char('&'));
        // The order of the buttons depends on the platform's style; sorting makes the lists
        // comparable, which is why the expected ones are alphabetical.
        seen.buttons.sort();
        // The click comes last because it ends the box, and everything must have been read by
        // then.
        box->button(which)->click();
    });
}

TEST(QtPrompts, MessageBoxShowsTheTextAndMapsButtons) {
    QtPrompts prompts;
    struct Case {
        Buttons buttons;
        QMessageBox::StandardButton click;
        Answer answer;
        QStringList shown;
    };
    const Case cases[] = {
        {Buttons::Ok, QMessageBox::Ok, Answer::Ok, {"OK"}},
        {Buttons::OkCancel, QMessageBox::Cancel, Answer::Cancel, {"Cancel", "OK"}},
        {Buttons::YesNo, QMessageBox::No, Answer::No, {"No", "Yes"}},
        {Buttons::YesNoCancel, QMessageBox::Yes, Answer::Yes, {"Cancel", "No", "Yes"}},
        {Buttons::AbortRetryIgnore, QMessageBox::Retry, Answer::Retry, {"Abort", "Ignore", "Retry"}},
        {Buttons::RetryCancel, QMessageBox::Retry, Answer::Retry, {"Cancel", "Retry"}},
    };
    for (const auto& c : cases) {
        // A new one for each case, as the button texts are appended to the list.
        BoxSeen seen;
        clickWhenShown(seen, c.click);
        EXPECT_EQ(prompts.message(QStringLiteral("<Special> Everyone\r\nsecond\rthird"), c.buttons, Icon::Critical,
                                  QStringLiteral("Tallyvane")),
                  c.answer);
        EXPECT_EQ(seen.buttons, c.shown);
        // Plain text with the console's CR LF and lone CR as line breaks; nothing read as markup.
        EXPECT_EQ(seen.text, QStringLiteral("<Special> Everyone\nsecond\nthird"));
        EXPECT_EQ(seen.title, QStringLiteral("Tallyvane"));
        EXPECT_EQ(seen.icon, QMessageBox::Critical);
    }
}

TEST(ScriptedPrompts, AnswersInOrderAndFailsOnWhatWasNotExpected) {
    ScriptedPrompts p;
    int during = 0;
    p.expect(Answer::Yes,
             [&](const PromptRecord& r) {
                 ++during;
                 EXPECT_EQ(r.title, QStringLiteral("Title"));
             })
        .expectInput(QStringLiteral("typed"))
        .expectFolder(std::nullopt);
    EXPECT_EQ(p.message(QStringLiteral("Sure?"), Buttons::YesNo, Icon::Question, QStringLiteral("Title")), Answer::Yes);
    EXPECT_EQ(p.input(QStringLiteral("Name"), QStringLiteral("T"), QStringLiteral("def")), QStringLiteral("typed"));
    EXPECT_EQ(p.folder(QStringLiteral("Pick"), QStringLiteral("/tmp")), std::nullopt);
    EXPECT_EQ(during, 1);
    EXPECT_EQ(p.remaining(), 0);
    // Stops the test here if the count is wrong, since the lines below index into the records.
    ASSERT_EQ(p.records().size(), 3u);
    EXPECT_EQ(p.records()[0].icon, Icon::Question);
    EXPECT_EQ(p.records()[1].start, QStringLiteral("def"));
    EXPECT_EQ(p.messageTexts(), QStringList{QStringLiteral("Sure?")});

    // Starts as an answer that neither call below should give, so the No further down must come
    // from the call.
    Answer a = Answer::Ok;
    // The queue is empty now. The macro catches the failure that the prompt reports and fails the
    // test if none comes.
    EXPECT_NONFATAL_FAILURE(a = p.message(QStringLiteral("Surprise"), Buttons::YesNo, Icon::None, QString()),
                            "unexpected message box");
    EXPECT_EQ(a, Answer::No); // as if the box were closed
    p.expectInput(QStringLiteral("x"));
    EXPECT_NONFATAL_FAILURE(a = p.message(QStringLiteral("Wrong kind"), Buttons::OkCancel, Icon::None, QString()),
                            "expected a input box but got a message box");
    EXPECT_EQ(a, Answer::Cancel);
    // The mismatched call left the queued input in place, so a wrong kind of prompt does not use
    // up an answer.
    EXPECT_EQ(p.remaining(), 1);
}

} // namespace
} // namespace tv
