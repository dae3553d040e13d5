#pragma once
// The printer screens: what the rest of the console reaches of them.

namespace tv {

// Registers the printer screens' windows (and, as they come, their menu items and hooks). main and the tests
// call it.
void RegisterPrinters();

} // namespace tv
