/*
 * Hands each form shown modally to the front of the expected queue if that accepts it, else to the
 * standing answers, else fails the test, and records its name in every case.
 */
#include "ScriptedModals.h"

#include <QMetaObject>
#include <cstdlib>
#include <cxxabi.h>
#include <gtest/gtest.h>
#include <memory>

namespace tv {

QString ScriptedModals::nameOf(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns memory from malloc, so the owner frees it with std::free.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    QString s = QString::fromLatin1(status == 0 && name ? name.get() : type.name());
    if (s.startsWith(QStringLiteral("tv::")))
        s.remove(0, 4);
    return s;
}

ScriptedModals& ScriptedModals::installed() {
    auto* scripted = dynamic_cast<ScriptedModals*>(platform().modal.get());
    if (!scripted) {
        ADD_FAILURE() << "the modal driver in use is not the scripted one";
        // The spare lets the caller's chain of expectations go on after the failure; static, since
        // a reference to it is returned.
        static ScriptedModals spare;
        return spare;
    }
    return *scripted;
}

void ScriptedModals::showModal(QObject& window) {
    QString name = window.objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(window.metaObject()->className());
    shown_ << name;
    if (!queue_.empty() && queue_.front().accepts(window)) {
        // Taken off the queue before it runs, so the action may queue the forms it leads to.
        Expected next = std::move(queue_.front());
        queue_.pop_front();
        next.run(window);
        return;
    }
    // A standing answer leaves the queue as it was, so the expected form may still come later.
    for (const auto& [type, run] : standing_)
        if (run(window))
            return;
    if (queue_.empty())
        ADD_FAILURE() << "the form " << name.toStdString() << " was shown modally, and nobody expected it";
    else
        ADD_FAILURE() << "the form " << name.toStdString() << " was shown modally where "
                      << queue_.front().name.toStdString() << " was expected";
}

} // namespace tv
