#pragma once
// An IPP message as the bytes a scheduler sends, for tests and benchmarks that stand in for one.
#include <QByteArray>
#include <cups/cups.h>

namespace tv {

// Writes the message and frees it.
QByteArray TakeIppBytes(ipp_t* message);

} // namespace tv
