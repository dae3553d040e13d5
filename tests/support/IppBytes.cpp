/*
 * Serialises an IPP message by letting libcups write through a callback that appends each piece to
 * a byte array.
 */
#include "support/IppBytes.h"

namespace tv {

QByteArray TakeIppBytes(ipp_t* message) {
    QByteArray out;
    ippWriteIO(
        &out,
        [](void* ctx, ipp_uchar_t* data, size_t n) -> ssize_t {
            static_cast<QByteArray*>(ctx)->append(reinterpret_cast<const char*>(data), qsizetype(n));
            return ssize_t(n);
        },
        1, nullptr, message);
    ippDelete(message);
    return out;
}

} // namespace tv
