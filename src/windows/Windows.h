#pragma once
// The windows library: the form framework, the waiting and error-report windows, the window part of the
// translator and the Qt implementations of the platform's dialogs.

namespace tv {

// Registers the error-report window as the error handler's sink. main and the tests call it.
void RegisterWindows();

} // namespace tv
