#pragma once
// "Report the error and continue with the next statement": a procedure keeps its trace tag here and runs
// each statement as a step; a failing step is reported with the current tag and the next one runs.
#include "core/HandleError.h"
#include <QString>
#include <utility>

namespace tv {

class Trace {
public:
    explicit Trace(QString tag) : tag_(std::move(tag)) {}
    void set(const QString& tag) { tag_ = tag; }
    const QString& tag() const { return tag_; }

    // Runs f; on an error reports it with the current tag and returns false.
    template <class F> bool run(F&& f) {
        try {
            f();
            return true;
        } catch (const db::Error& e) {
            HandleError(tag_, errInfo(e));
        } catch (const std::exception& e) {
            HandleError(tag_, errInfo(e));
        }
        return false;
    }
    template <class F> bool step(const QString& tag, F&& f) {
        tag_ = tag;
        return run(std::forward<F>(f));
    }

private:
    QString tag_;
};

} // namespace tv
