#pragma once
// The modal driver for tests: a form shown modally is handed to the test's action in place of the operator, and
// returns when the action does. Expected forms come from a queue in order; a form that is not the next one in the
// queue goes to the standing answer for its class, if there is one; any other form fails the test, and so (see
// TestEnv) does a queued form that never showed. The real driver is windows/QtPlatform.h's.
#include "platform/ModalDriver.h"
#include "platform/Platform.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>

namespace tv {

class ScriptedModals : public ModalDriver {
public:
    template <class F> using Action = std::function<void(F&)>;

    // The next form shown modally is an F; the action works it (it may leave it open: the call returns anyway).
    template <class F> ScriptedModals& expect(Action<F> action = {}) {
        queue_.push_back({nameOf(typeid(F)), [](QObject& w) { return dynamic_cast<F*>(&w) != nullptr; },
                          bind<F>(std::move(action))});
        return *this;
    }
    // Every F shown while no queued form is next, any number of times (none included).
    template <class F> ScriptedModals& answer(Action<F> action) {
        standing_[std::type_index(typeid(F))] = bind<F>(std::move(action));
        return *this;
    }
    // From now on an F fails the test again.
    template <class F> ScriptedModals& forget() {
        standing_.erase(std::type_index(typeid(F)));
        return *this;
    }

    // The driver in use, for code without a TestEnv at hand; fails the test when the platform has another one.
    static ScriptedModals& installed();

    int remaining() const { return int(queue_.size()); }
    // The names of the forms that were shown, in order.
    const QStringList& shown() const { return shown_; }

    void showModal(QObject& window) override;

private:
    // Runs the action when the window is an F; false when it is not.
    using Bound = std::function<bool(QObject&)>;
    template <class F> static Bound bind(Action<F> action) {
        return [action = std::move(action)](QObject& window) {
            F* form = dynamic_cast<F*>(&window);
            if (!form)
                return false;
            if (action)
                action(*form);
            return true;
        };
    }
    static QString nameOf(const std::type_info& type);

    struct Expected {
        QString name;
        std::function<bool(QObject&)> accepts;
        Bound run;
    };
    std::deque<Expected> queue_;
    std::map<std::type_index, Bound> standing_;
    QStringList shown_;
};

// Puts another driver (the real one, for a test of the modal loop itself) in place of the platform's for its
// lifetime; the one it replaced comes back after.
class ModalDriverSwap {
public:
    explicit ModalDriverSwap(std::unique_ptr<ModalDriver> driver) : saved_(std::move(platform().modal)) {
        platform().modal = std::move(driver);
    }
    ~ModalDriverSwap() { platform().modal = std::move(saved_); }
    ModalDriverSwap(const ModalDriverSwap&) = delete;
    ModalDriverSwap& operator=(const ModalDriverSwap&) = delete;

private:
    std::unique_ptr<ModalDriver> saved_;
};

} // namespace tv
