// A date typed into the maintenance screen's date boxes: the dates decide which print jobs are deleted, so the
// year typed must be the year taken, whichever separator the operator types between the parts.
#include "maintenance_fixture.h"
#include "support/DateBoxTyping.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace tv::maintenancetest {
namespace {

// Each box reached with Tab (its first part chosen), a date typed with "/", "-" or "." between the parts, then
// Tab: the box holds the date typed and the focus has gone on. A part typed full moves on by itself, and the
// separator after it does not step again; "/" is also typed with Shift held, as on keyboards that need it.
TEST_F(MaintenanceTest, ADateTypedWithAnySeparatorKeepsItsYear) {
    setNow(QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
    frmCompactAndDelete& f = open();
    QWidget* main = Forms::mainForm()->widget();
    main->show();
    QApplication::setActiveWindow(main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));

    const struct {
        bool to; // typed into the To box
        const char* typed;
        QDate date;
    } cases[] = {
        {false, "6/7/2025", {2025, 6, 7}},
        {false, "12/1/2025", {2025, 12, 1}},
        {true, "12/31/2025", {2025, 12, 31}},
        {true, "1/2/2024", {2024, 1, 2}},
    };
    const struct {
        char separator;
        Qt::KeyboardModifiers held;
    } separators[] = {{'/', Qt::NoModifier}, {'/', Qt::ShiftModifier}, {'-', Qt::NoModifier}, {'.', Qt::NoModifier}};
    for (const auto& c : cases) {
        for (const auto& sep : separators) {
            const QString typed = QString::fromLatin1(c.typed).replace(QLatin1Char('/'), QLatin1Char(sep.separator));
            SCOPED_TRACE(testing::Message() << typed.toStdString() << (sep.held ? " with Shift" : ""));
            DateBox* box = c.to ? f.dtpDeleteTo : f.dtpDeleteFrom;
            QWidget* next = c.to ? static_cast<QWidget*>(f.cmdDeleteDatabases) : f.dtpDeleteTo;
            f.dtpDeleteFrom->setDate(QDate(2026, 1, 15));
            f.dtpDeleteTo->setDate(QDate(2026, 1, 15));
            f.cmdDeleteDatabases->setFocus(); // each box is entered afresh
            box->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(box->hasFocus());
            for (const QChar ch : typed)
                QTest::keyClick(box, ch.toLatin1(), ch.isDigit() ? Qt::NoModifier : sep.held);
            EXPECT_TRUE(box->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), next);
            EXPECT_EQ(box->date().toString(Qt::ISODate).toStdString(), c.date.toString(Qt::ISODate).toStdString());
        }
    }
}

// Both boxes entered as an operator enters them, by a click in the middle of the month, the day or the year, a press
// there and a drag, Tab, or a click on a part over the calendar opened with F4 or Alt+Down; the date typed from there
// with "-", "." or "/" between the parts and a year of four, two or one digits, then Tab, Shift+Tab, Enter or a
// click on the other box: the box holds the date typed, and refuses a year it cannot read with a message. Under a
// German locale the day comes first ("6.7.2025" is the sixth of July).
TEST_F(MaintenanceTest, ADateTypedAfterAClickOrTabIsTheDateTaken) {
    setNow(QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
    QWidget* main = Forms::mainForm()->widget();
    main->show();
    QApplication::setActiveWindow(main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    const QLocale saved;
    for (const QLocale& locale : {saved, QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        Forms::unload<frmCompactAndDelete>(); // its boxes take the locale's format as they are made
        frmCompactAndDelete& f = open();
        QLocale::setDefault(saved);
        EXPECT_EQ(f.dtpDeleteFrom->displayFormat(),
                  locale == saved ? QStringLiteral("M/d/yyyy") : QStringLiteral("dd.MM.yyyy"));
        // Shift+Tab from the first box goes round to the screen's last control.
        CheckTypedDates({f.dtpDeleteFrom, f.cmdCompress, f.dtpDeleteTo, f.dtpDeleteTo, {}});
        CheckTypedDates({f.dtpDeleteTo, f.dtpDeleteFrom, f.cmdDeleteDatabases, f.dtpDeleteFrom,
                         [&f] { f.dtpDeleteFrom->setDate(QDate(2026, 12, 17)); }});
    }
}

} // namespace
} // namespace tv::maintenancetest
