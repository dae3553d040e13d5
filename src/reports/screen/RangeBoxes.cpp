/*
 * Keeps two day counts valid while they are typed, when a box is left and when the dialog closes.
 * Change rules replace text that is not digits; leave rules cut a count to the maximum and then
 * pull the end down to the start. Reading the counts applies the same limits again, so the stored
 * values hold even if no rule ran. The tags and the leave message number come from the owner,
 * which must set them and the widget pointers before calling in.
 */
#include "reports/screen/RangeBoxes.h"

#include "core/Trace.h"
#include "core/Translator.h"
#include "platform/Platform.h"
#include "reports/screen/MemorizedReports.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <algorithm>

namespace tv {

namespace {

// The count as typed: nullopt unless digits only; above 10000 shows as 10001.
std::optional<int> typed(const QLineEdit* box) {
    const QString t = box->text();
    if (t.isEmpty())
        return std::nullopt;
    int v = 0;
    for (QChar ch : t) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return std::nullopt;
        // Capping at every digit keeps v from overflowing however long the text is: 99999 goes 9,
        // 99, 999, 9999, 10001. The cap is one above the maximum so that leave can still tell the
        // count was too large.
        v = std::min(MaxDaysAgo + 1, v * 10 + (ch.unicode() - '0'));
    }
    return v;
}

void say(int number, const QString& text) {
    platform().prompts->message(Translate(number, text));
}

} // namespace

QString RangeBoxes::OrderMessageText() {
    return QStringLiteral("The Start Number of Days ago report range must be equal to or greater than End Number of "
                          "Days ago report range. End Days has been changed to reflect this.");
}

QString RangeBoxes::NumbersOnlyText() {
    return QStringLiteral("Only Numerical values may be placed into this field.");
}

int RangeBoxes::selectedType() const {
    for (size_t i = 0; i < OptSEDate.size(); ++i)
        if (OptSEDate[i]->isChecked())
            return int(i);
    return -1;
}

void RangeBoxes::showRange(int type, int startDaysAgo, int endDaysAgo) {
    if (type >= 0 && type <= 6)
        OptSEDate[size_t(type)]->setChecked(true);
    // Called directly because setChecked does not emit clicked, and emits nothing at all when the
    // button is already checked.
    optionClick();
    txtStartDate->setText(QString::number(startDaysAgo));
    txtEndDate->setText(QString::number(endDaysAgo));
}

void RangeBoxes::optionClick() {
    Trace t(QString::fromLatin1(tags.option));
    t.run([&] {
        const bool custom = OptSEDate[6]->isChecked();
        for (QWidget* w : {static_cast<QWidget*>(txtEndDate), static_cast<QWidget*>(txtStartDate),
                           static_cast<QWidget*>(lblEnd), static_cast<QWidget*>(LblStart)})
            w->setEnabled(custom);
    });
}

void RangeBoxes::startChanged() {
    Trace t(QString::fromLatin1(tags.startEdit));
    t.run([&] {
        if (typed(txtStartDate))
            return;
        say(215, NumbersOnlyText());
        // The end's text is used because a start equal to the end keeps the order: with an end of
        // 7, a bad start becomes 7.
        txtStartDate->setText(txtEndDate->text());
    });
}

void RangeBoxes::endChanged() {
    Trace t(QString::fromLatin1(tags.endEdit));
    t.run([&] {
        if (typed(txtEndDate))
            return;
        say(215, NumbersOnlyText());
        // Zero can never be above the start, so this cannot break the order.
        txtEndDate->setText(QStringLiteral("0"));
    });
}

void RangeBoxes::leave(QLineEdit* box, const char* tag) {
    Trace t(QString::fromLatin1(tag));
    t.run([&] {
        if (typed(box).value_or(0) > MaxDaysAgo)
            box->setText(QString::number(MaxDaysAgo));
    });
    // Runs after the cut, so the order is checked on the cut count: with a start of 5, an end of
    // 12000 becomes 10000, then 5 after the message.
    t.run([&] {
        if (typed(txtEndDate).value_or(0) > typed(txtStartDate).value_or(0)) {
            say(tags.leaveMessage, OrderMessageText());
            txtEndDate->setText(txtStartDate->text());
        }
    });
}

void RangeBoxes::startLeft() {
    leave(txtStartDate, tags.startLeave);
}

void RangeBoxes::endLeft() {
    leave(txtEndDate, tags.endLeave);
}

void RangeBoxes::focusEvent(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::FocusOut)
        return;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
    // Otherwise the message from a change rule would set off the leave rule by taking the focus,
    // and a second message could follow.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    if (watched == txtStartDate)
        startLeft();
    else if (watched == txtEndDate)
        endLeft();
}

bool RangeBoxes::orderOnClose(int message) {
    // Equal counts are in order; text that is not digits counts as 0.
    if (typed(txtEndDate).value_or(0) <= typed(txtStartDate).value_or(0))
        return false;
    say(message, OrderMessageText());
    // The boxes are going away: their change rules have nothing left to check.
    const QSignalBlocker quiet(txtEndDate);
    txtEndDate->setText(txtStartDate->text());
    return true;
}

int RangeBoxes::startDays() const {
    return std::min(typed(txtStartDate).value_or(0), MaxDaysAgo);
}

int RangeBoxes::endDays() const {
    // A start of 5 and an end of 9 give 5 and 5, without a message.
    return std::min({typed(txtEndDate).value_or(0), MaxDaysAgo, startDays()});
}

} // namespace tv
