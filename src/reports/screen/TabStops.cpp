/*
 * Works out which control Tab or Shift+Tab goes to in a given list and moves the focus there.
 * NextTabStop walks round the list and asks IsTabStop about one control after another;
 * FocusNextTabStop sets the focus on the result.
 */
#include "reports/screen/TabStops.h"

#include <QList>
#include <QRadioButton>

namespace tv {

bool IsTabStop(QWidget* w) {
    if (!w || !w->isVisible() || !w->isEnabled())
        return false;
    auto* r = qobject_cast<QRadioButton*>(w);
    // Qt moves the tab stop of a group of options itself; the rule below decides here.
    if (!r || !r->autoExclusive())
        return bool(w->focusPolicy() & Qt::TabFocus);
    if (r->isChecked())
        return true;
    const QList<QRadioButton*> group = r->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    for (QRadioButton* o : group)
        if (o->autoExclusive() && o->isChecked())
            return false;
    for (QRadioButton* o : group)
        if (o->autoExclusive() && o->isEnabled())
            return o == r;
    return false;
}

QWidget* NextTabStop(const std::vector<QWidget*>& order, QWidget* from, bool next) {
    const int n = int(order.size());
    if (n == 0)
        return nullptr;
    int at = -1;
    for (int i = 0; i < n && at < 0; ++i)
        if (from && (order[size_t(i)] == from || order[size_t(i)]->isAncestorOf(from)))
            at = i;
    // With five controls, forward starts at 4 and tries 0 first; backward starts at 0 and tries 4.
    if (at < 0)
        at = next ? n - 1 : 0;
    // The last step comes back to the starting control, so a sole stop finds itself.
    for (int step = 1; step <= n; ++step) {
        // C++ keeps the sign in %: from 0 back by one of five is -1, which + n turns into 4.
        const int i = ((at + (next ? step : -step)) % n + n) % n;
        if (IsTabStop(order[size_t(i)]))
            return order[size_t(i)];
    }
    return nullptr;
}

bool FocusNextTabStop(const std::vector<QWidget*>& order, QWidget* from, bool next) {
    QWidget* to = NextTabStop(order, from, next);
    if (!to)
        return false;
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace tv
