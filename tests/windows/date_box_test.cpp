// The date box where its window is not active: a click on a part of a box that never had the focus, with no window
// manager to activate the window before the press, selects that part as on an active window.
#include "support/DateBoxTyping.h"
#include "windows/DateBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tv;

namespace {

TEST(DateBox, AFirstClickOnAPartWhileTheWindowIsNotActiveSelectsThatPart) {
    for (int part = 0; part < 3; ++part) {
        SCOPED_TRACE(testing::Message() << "part " << part);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* other = new QLineEdit;
        auto* box = new DateBox;
        layout->addWidget(other);
        layout->addWidget(box);
        box->setDisplayFormat(QStringLiteral("M/d/yyyy"));
        box->setDate(QDate(2026, 12, 17));
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        // The press comes first; the window is activated after it, as the program asks on a press.
        QApplication::setActiveWindow(nullptr);
        ClickPart(box, part);
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
        ASSERT_TRUE(box->hasFocus());
        EXPECT_EQ(box->findChild<QLineEdit*>()->selectedText().toStdString(),
                  QStringList({"12", "17", "2026"}).at(part).toStdString());
        // The digits typed go into the part clicked.
        QTest::keyClicks(box, QStringList({"6", "7", "2025"}).at(part));
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(box->date().toString(Qt::ISODate).toStdString(),
                  QStringList({"2026-06-17", "2026-12-07", "2025-12-17"}).at(part).toStdString());
    }
}

} // namespace
