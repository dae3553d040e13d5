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

} // namespace tv
