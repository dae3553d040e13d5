/*
 * Takes down the forms a test left loaded, in three steps that build on each other, and measures
 * controls for captions that are cut off.
 */
#include "TestForms.h"

#include "core/Database.h"
#include "core/PublicDec.h"
#include "windows/Forms.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QLabel>

namespace tv {

void UnloadEveryForm() {
    for (Form* f : Forms::loadedForms()) {
        f->widget()->hide();
        Forms::unload(*f);
    }
}

void CloseEveryForm() {
    UnloadEveryForm();
    // Runs the pending deletions at once for all objects, since a test may never return to an
    // event loop that would do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void CloseEveryFormKeepingTheDatabases() {
    CloseEveryForm();
    if (!MainConnection || !MainConnection->isOpen())
        OpenDatabase();
}

// Anything but a button, date picker or text label leaves text empty and is skipped. A wrapped
// label is compared by height, the rest by width, so "needs 45 px, has 30" may mean either. An
// exact fit is not reported.
QStringList OverflowingCaptions(const Form& form) {
    QStringList out;
    for (const Control& c : form.controls()) {
        auto* w = qobject_cast<QWidget*>(c.object.data());
        QString text;
        int need = 0, room = 0;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = b->text();
            need = b->sizeHint().width();
            room = b->width();
        } else if (auto* d = qobject_cast<QDateTimeEdit*>(w)) {
            text = d->displayFormat();
            need = d->sizeHint().width();
            room = d->width();
        } else if (auto* l = qobject_cast<QLabel*>(w); l && l->pixmap().isNull()) {
            text = l->text();
            need = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().width();
            room = l->wordWrap() ? l->height() : l->width();
        }
        if (!text.isEmpty() && need > room)
            out << QStringLiteral("%1 \"%2\": needs %3 px, has %4").arg(c.name(), text).arg(need).arg(room);
    }
    return out;
}

} // namespace tv
