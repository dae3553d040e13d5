/*
 * Puts a recording object in the platform's program-end slot, holding the previous one, and gives
 * that back on destruction.
 */
#include "platform/WatchForEnd.h"

#include "platform/Platform.h"

namespace tv {

class WatchForEnd::Watch final : public ProgramEnd {
public:
    void end(int code) override {
        ended = true;
        if (inner)
            inner->end(code);
    }
    std::unique_ptr<ProgramEnd> inner;
    bool ended = false;
};

WatchForEnd::WatchForEnd() {
    auto w = std::make_unique<Watch>();
    w->inner = std::move(platform().programEnd);
    watch_ = w.get();
    platform().programEnd = std::move(w);
}

WatchForEnd::~WatchForEnd() {
    // The move assignment takes inner out before it deletes the watch that held it.
    if (platform().programEnd.get() == watch_)
        platform().programEnd = std::move(watch_->inner);
}

bool WatchForEnd::ended() const {
    return watch_->ended;
}

} // namespace tv
