// The date box where focus comes to it other than straight from a control of its window: from a menu that was open,
// or with the activation of a window that was not active (no window manager activates it before the press).
#include "support/DateBoxTyping.h"
#include "support/TestEnv.h"
#include "windows/DateBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

namespace tv {
namespace {

class DateBoxTest : public EnvTest {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(box);
        box->setDisplayFormat(QStringLiteral("M/d/yyyy"));
        // Set by the program, as a screen does as it loads.
        box->setDate(QDate(2026, 12, 17));
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        other->setFocus();
    }
    // A click on the part while the window is not active; the window is activated after the press, as the program
    // asks on a press.
    void clickWhileNotActive(int part) {
        QApplication::setActiveWindow(nullptr);
        ClickPart(box, part);
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
    }
    QLineEdit* edit() const { return box->findChild<QLineEdit*>(); }

    QWidget window;
    QLineEdit* other = new QLineEdit;
    DateBox* box = new DateBox;
};

// A first click on a part while the window is not active selects that part, and the digits typed go into it.
TEST_F(DateBoxTest, AFirstClickOnAPartWhileTheWindowIsNotActiveSelectsThatPart) {
    const struct {
        int part;
        const char *selected, *typed, *date;
    } cases[] = {{0, "12", "6", "2026-06-17"}, {1, "17", "7", "2026-12-07"}, {2, "2026", "2025", "2025-12-17"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "part " << c.part);
        box->setDate(QDate(2026, 12, 17));
        other->setFocus();
        clickWhileNotActive(c.part);
        ASSERT_TRUE(box->hasFocus());
        EXPECT_EQ(edit()->selectedText().toStdString(), c.selected);
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(box->date().toString(Qt::ISODate).toStdString(), c.date);
    }
}

// A refused text goes back to the date the box showed before the typing, and Escape to the same, however the focus
// came: from a menu that closed, or with the activation after a click.
TEST_F(DateBoxTest, ARefusalGoesBackToTheDateShownBeforeTheTyping) {
    const struct {
        const char* said;
        std::function<void()> enter;
    } ways[] = {
        {"from a menu", [this] { box->setFocus(Qt::PopupFocusReason); }},
        {"a click while the window is not active", [this] { clickWhileNotActive(0); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.said);
        other->setFocus();
        way.enter();
        ASSERT_TRUE(box->hasFocus());
        env.prompts().expect(Answer::Ok);
        QTest::keyClicks(box, QStringLiteral("6/7/202"));
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_TRUE(env.prompts().last().text.endsWith(QStringLiteral("The date stays 12/17/2026.")))
            << env.prompts().last().text.toStdString();
        EXPECT_EQ(box->date().toString(Qt::ISODate).toStdString(), "2026-12-17");
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_EQ(edit()->text().toStdString(), "12/17/2026");
        EXPECT_TRUE(box->hasFocus());
    }
}

} // namespace
} // namespace tv
