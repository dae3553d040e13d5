#include "windows/DateSeparatorKeys.h"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <utility>

namespace tv {

namespace {

bool isFormatLetter(QChar c) {
    return QStringView(u"dMyhHmszaAt").contains(c);
}

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

class SeparatorKeys : public QObject {
public:
    explicit SeparatorKeys(QDateTimeEdit* box) : QObject(box), box_(box), edit_(box->findChild<QLineEdit*>()) {
        box->installEventFilter(this);
        if (edit_)
            edit_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        try {
            // A click or the focus coming in may make another part current: what the last digit did no longer
            // says where the caret is.
            if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::FocusIn) {
                digitTypedAt_ = -1;
                return false;
            }
            if (watched != box_ || e->type() != QEvent::KeyPress)
                return false;
            return keyPress(static_cast<QKeyEvent*>(e));
        } catch (...) { // catch-all: an event filter Qt calls
            // Nothing may unwind through the event loop; the key is passed over.
            return true;
        }
    }

private:
    bool keyPress(QKeyEvent* k) {
        // A modifier going down (Shift for "/" on some keyboards) types nothing.
        if (isModifierKey(k->key()))
            return false;
        const int part = box_->currentSectionIndex();
        const int digitAt = std::exchange(digitTypedAt_, -1);
        const QString typed = k->text();
        if (typed.size() != 1 || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        if (typed.at(0).isDigit()) {
            digitTypedAt_ = part;
            return false;
        }
        if (typed != u"/" && typed != u"-" && typed != u".")
            return false;
        k->accept();
        // The digit before it filled its part, and the box moved on by itself.
        if (digitAt >= 0 && digitAt != part)
            return true;
        const QString shown = SeparatorAfterPart(box_->displayFormat(), part);
        if (shown.isEmpty())
            return true;
        if (shown == typed)
            return false;
        // The box steps on the separator it shows; the key is handed to it as that one, past the filters that
        // have seen it already.
        QKeyEvent as(QEvent::KeyPress, k->key(), k->modifiers(), shown, k->isAutoRepeat(), k->count());
        static_cast<QObject*>(box_)->event(&as);
        return true;
    }

    QDateTimeEdit* box_;
    QLineEdit* edit_;
    int digitTypedAt_ = -1; // the part current when the last key, a digit, was typed; -1 after any other key
};

} // namespace

QString SeparatorAfterPart(const QString& displayFormat, int part) {
    // The text between one run of format letters and the next; quoted text is text.
    QStringList between;
    QString run;
    bool quoted = false, inPart = false;
    int parts = 0;
    for (qsizetype i = 0; i < displayFormat.size(); ++i) {
        const QChar c = displayFormat.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            inPart = false;
            continue;
        }
        if (quoted || !isFormatLetter(c)) {
            run += c;
            inPart = false;
        } else if (!inPart || c != displayFormat.at(i - 1)) {
            if (parts++ > 0)
                between << run;
            run.clear();
            inPart = true;
        }
    }
    if (part < 0 || part >= between.size())
        return {};
    const QString text = between.at(part);
    const QString trimmed = text.trimmed();
    return (trimmed.isEmpty() ? text : trimmed).left(1);
}

void UseDateSeparatorKeys(QDateTimeEdit* box) {
    new SeparatorKeys(box);
}

} // namespace tv
