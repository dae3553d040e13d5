#pragma once
// The translator's window part: the pairs of lines of a window's block in the language file, and the form
// translated from the loaded file.
#include <QString>
#include <functional>
#include <vector>

namespace tv {

class Form;

// One pair of lines of a window block as a control takes it: the text the control shows now (what an English
// file holds) and how to set it. An empty function means the pair's line is not used.
struct TextPair {
    std::function<QString()> first, second;
    std::function<bool(const QString&)> setFirst, setSecond;
};
// The pairs of a form's block in order: the window's caption, then the pairs of its controls.
std::vector<TextPair> FormTextPairs(Form& form);

// Replaces the form's texts from the loaded file.
void TranslateForm(Form& form);

// After a change of language: the loaded forms that are not on the screen and took their texts through
// SetupForm take the new language now, as a form loaded afterwards would, so that a pop-up kept loaded between
// its showings does not come back in the old language. Forms on the screen keep their texts until they are
// opened again.
void TranslateHiddenForms();
// Notes that the form's load ran SetupForm, so its texts follow the language (called by SetupForm).
void MarkFormSetUp(Form& form);

} // namespace tv
