// Separators typed into a date box whose display format is another machine's: "/", "-" and "." each step to the
// next part, whichever one the box shows between its parts.
#include "windows/DateSeparatorKeys.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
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

// A date typed whole after the box was entered on a later part is read from the first part, as after a click there,
// whatever the order of the parts; typed past the last part from the first, it stays as typed, for the box to refuse
// rather than keep another year.
TEST(DateSeparatorKeys, ADateTypedWholeFromALaterPartIsReadFromTheFirst) {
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
        int part; // the part entered on
        const char* typed;
        const char* shown; // afterwards, still in the box
    } cases[] = {
        {"M/d/yyyy", 2, "3/4/2026", "3/4/2026"},         {"M/d/yyyy", 1, "3-4-2026", "3/4/2026"},
        {"dd.MM.yyyy", 2, "3.4.2026", "03.04.2026"},     {"yyyy-MM-dd", 2, "2025/1/2", "2025-01-2"},
        {"d. M. yyyy", 1, "31-12-2025", "31. 12. 2025"}, {"M/d/yyyy", 1, "4/2026", "1/4/2026"}, // from the part on
        {"M/d/yyyy", 0, "6/7/20255", "6/7/20255"},       {"M/d/yyyy", 0, "6/7/2025/5", "6/7/2025/5"},
        {"M/d/yyyy", 2, "3/4/2026/5", "3/4/2026/5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << ", part " << c.part << ", " << c.typed);
        box->setDisplayFormat(QString::fromLatin1(c.format));
        box->setDate(QDate(2026, 1, 15));
        after->setFocus();
        box->setFocus(Qt::TabFocusReason);
        box->setSelectedSection(box->sectionAt(c.part));
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box->findChild<QLineEdit*>()->text().toStdString(), c.shown);
    }
}

} // namespace
