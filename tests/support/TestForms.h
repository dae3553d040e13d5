#pragma once
// Ending a test's windows as closing the main window ends them; the captions that do not fit their controls.

#include <QStringList>

namespace tv {

class Form;

// Hides and unloads every loaded form; the windows go once control returns to the event loop.
void UnloadEveryForm();
// The same, and the windows are deleted now.
void CloseEveryForm();
// CloseEveryForm, then the databases open again where closing the main window closed them.
void CloseEveryFormKeepingTheDatabases();

// The form's controls whose caption needs more room than the control has, one line each: a button's text, a date
// picker's longest date with its button, a label's one line or, wrapped, its lines.
QStringList OverflowingCaptions(const Form& form);

} // namespace tv
