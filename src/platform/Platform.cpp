/*
 * Keeps the one Platform in use, empty until installPlatform swaps in another and hands the old
 * one to its caller.
 */
#include "platform/Platform.h"

namespace tv {

namespace {
std::unique_ptr<Platform>& current() {
    static std::unique_ptr<Platform> p = std::make_unique<Platform>();
    return p;
}
} // namespace

Platform& platform() {
    return *current();
}

std::unique_ptr<Platform> installPlatform(std::unique_ptr<Platform> p) {
    auto old = std::move(current());
    current() = std::move(p);
    return old;
}

} // namespace tv
