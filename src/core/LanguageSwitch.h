#pragma once
// The change of the interface language that the language window and the welcome pop-ups' flags share: the choice
// is stored as the user's, its language file loaded, and the running program goes on in English when the file does
// not load (the stored choice stays, so the next start tries it again).
#include "core/Trace.h"

#include <QString>
#include <functional>

namespace tv {

// What choosing English does: the language window switches translation off; a welcome pop-up's flag loads the
// English file and leaves translation on, so that windows opened later take their texts from that file too.
enum class EnglishChoice { EndsTranslation, KeepsTranslation };

// Switches the program to the named language. retranslate brings the windows on the screen into the language
// now in use: after the file has loaded, and after the fall back to English when they showed another language.
// Failures are reported with t's tag and the next step runs.
void SwitchLanguage(const QString& language, EnglishChoice english, Trace& t, const std::function<void()>& retranslate);

} // namespace tv
