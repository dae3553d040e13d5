#include "windows/DateSeparatorKeys.h"

#include <QDateTime>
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

Qt::Key keyOf(QChar c) {
    if (c.isDigit())
        return Qt::Key(Qt::Key_0 + c.digitValue());
    return c == u'/' ? Qt::Key_Slash : c == u'-' ? Qt::Key_Minus : Qt::Key_Period;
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
            // A click or the focus coming in may make another part current: the typing begins afresh there.
            if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::FocusIn) {
                endTyping();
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
    void endTyping() {
        digitTypedAt_ = -1;
        typed_.clear();
        passed_.clear();
    }

    // True when the key was dealt with here; false leaves it to the box.
    bool keyPress(QKeyEvent* k) {
        // A modifier going down (Shift for "/" on some keyboards) types nothing.
        if (isModifierKey(k->key()))
            return false;
        const int part = box_->currentSectionIndex();
        const int digitAt = std::exchange(digitTypedAt_, -1);
        const QString typed = k->text();
        const bool plain = typed.size() == 1 && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        const bool digit = plain && typed.at(0).isDigit();
        if (!digit && !(plain && (typed == u"/" || typed == u"-" || typed == u"."))) {
            // Any other key (Tab, an arrow, Backspace) ends the typing.
            endTyping();
            return false;
        }
        if (typed_.isEmpty()) {
            typedFrom_ = part;
            dateBefore_ = box_->dateTime();
        }
        typed_ += typed;
        const bool lastPart = part == box_->sectionCount() - 1;
        if (digit) {
            digitTypedAt_ = part;
            if (!lastPart)
                return false;
            if (!passed_.isEmpty()) {
                // A part typed past the last one. Begun after the first part, the typing was a date typed whole:
                // it is read again from the first part, as after a click there. Otherwise the box holds more parts
                // than a date has, as typed, and refuses them when it is left.
                if (typedFrom_ > 0)
                    typeAgainFromTheFirstPart();
                else
                    insertAsTyped(std::exchange(passed_, {}) + typed);
                return true;
            }
            // A digit the last part has no room for stays as typed rather than being dropped: the year the box
            // would keep is not the year typed.
            const QString before = edit_->text();
            const bool replacing = edit_->hasSelectedText();
            static_cast<QObject*>(box_)->event(k);
            if (!replacing && edit_->text() == before)
                insertAsTyped(typed);
            return true;
        }
        k->accept();
        // The digit before it filled its part, and the box moved on by itself.
        if (digitAt >= 0 && digitAt != part)
            return true;
        const QString shown = SeparatorAfterPart(box_->displayFormat(), part);
        if (shown.isEmpty()) {
            // Nothing to step to: passed over, and kept in mind in case a part follows it.
            if (digitAt == part || !passed_.isEmpty())
                passed_ += typed;
            return true;
        }
        if (shown == typed)
            return false;
        // The box steps on the separator it shows; the key is handed to it as that one, past the filters that
        // have seen it already.
        QKeyEvent as(QEvent::KeyPress, k->key(), k->modifiers(), shown, k->isAutoRepeat(), k->count());
        static_cast<QObject*>(box_)->event(&as);
        return true;
    }

    void typeAgainFromTheFirstPart() {
        const QString keys = typed_;
        endTyping();
        box_->setDateTime(dateBefore_);
        box_->setCurrentSectionIndex(0);
        box_->setSelectedSection(box_->sectionAt(0));
        for (const QChar c : keys) {
            QKeyEvent k(QEvent::KeyPress, keyOf(c), Qt::NoModifier, QString(c));
            if (!keyPress(&k))
                static_cast<QObject*>(box_)->event(&k);
        }
    }

    // The text goes in at the caret although the box cannot read it, for the box to refuse what was typed.
    void insertAsTyped(const QString& text) {
        QString shown = edit_->text();
        const int at = edit_->cursorPosition();
        edit_->setText(shown.insert(at, text));
        edit_->setCursorPosition(at + int(text.size()));
    }

    QDateTimeEdit* box_;
    QLineEdit* edit_;
    int digitTypedAt_ = -1; // the part current when the last key, a digit, was typed; -1 after any other key
    // The digits and separators typed since the typing began, the part it began on and the date then.
    QString typed_;
    int typedFrom_ = 0;
    QDateTime dateBefore_;
    QString passed_; // the separators typed after the last part, passed over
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
