#pragma once
// Notes whether the program was ended while a sequence ran: the real end never returns, a test's does, and the
// sequence must then go no further. The watch stands in front of the platform's program end for its lifetime.
#include "platform/System.h"

#include <memory>

namespace tv {

class WatchForEnd {
public:
    WatchForEnd();
    ~WatchForEnd();
    WatchForEnd(const WatchForEnd&) = delete;
    WatchForEnd& operator=(const WatchForEnd&) = delete;
    bool ended() const;

private:
    class Watch;
    Watch* watch_;
};

} // namespace tv
