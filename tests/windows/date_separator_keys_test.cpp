// Separators typed into a date box whose display format is another machine's: "/", "-" and "." each step to the
// next part, whichever one the box shows between its parts.
#include "windows/DateSeparatorKeys.h"

#include <QApplication>
#include <QDateEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tv;

namespace {

TEST(DateSeparatorKeys, EachSeparatorStepsWhateverTheBoxShows) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QDateEdit;
    auto* after = new QDateEdit;
    layout->addWidget(box);
    layout->addWidget(after);
    UseDateSeparatorKeys(box);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const struct {
        const char* format;
        const char* typed; // with "/" between the parts
        QDate date;
    } cases[] = {
        {"M/d/yyyy", "6/7/2025", {2025, 6, 7}},       {"dd.MM.yyyy", "6/7/2025", {2025, 7, 6}},
        {"dd.MM.yyyy", "06/07/2025", {2025, 7, 6}}, // each part typed full
        {"d. M. yyyy", "31/12/2025", {2025, 12, 31}}, {"yyyy-MM-dd", "2025/1/2", {2025, 1, 2}},
        {"M/d/yyyy", "6/7/2025/", {2025, 6, 7}}, // after the year a separator has nothing to step to
    };
    for (const auto& c : cases) {
        for (const char separator : {'/', '-', '.'}) {
            const QString typed = QString::fromLatin1(c.typed).replace(QLatin1Char('/'), QLatin1Char(separator));
            SCOPED_TRACE(testing::Message() << c.format << " " << typed.toStdString());
            box->setDisplayFormat(QString::fromLatin1(c.format));
            box->setDate(QDate(2026, 1, 15));
            after->setFocus();
            box->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(box, typed);
            QTest::keyClick(box, Qt::Key_Tab);
            EXPECT_EQ(box->date().toString(Qt::ISODate).toStdString(), c.date.toString(Qt::ISODate).toStdString());
            EXPECT_TRUE(after->hasFocus());
        }
    }
}

} // namespace
