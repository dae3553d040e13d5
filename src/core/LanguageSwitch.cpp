#include "core/LanguageSwitch.h"

#include "core/PublicDec.h"
#include "core/Translator.h"
#include "core/clsReg.h"
#include "platform/Paths.h"

namespace tv {

void SwitchLanguage(const QString& language, EnglishChoice english, Trace& t,
                    const std::function<void()>& retranslate) {
    const QString kEnglish = QStringLiteral("English");
    const bool wasTranslated = TranslationActive;
    LanguageName = language;
    t.run([&] {
        clsReg reg;
        RegKey key = 0;
        reg.OpenCreateRegistryKey(HKEY_CURRENT_USER, kSettingsKey, key);
        reg.UpdateRegStringValue(key, QStringLiteral("Language"), LanguageName);
        reg.CloseRegKey(key);
    });
    if (language != kEnglish || english == EnglishChoice::KeepsTranslation) {
        TranslationActive = true;
        bool loaded = false;
        t.run([&] { loaded = LoadTranslation(LanguageName); });
        if (loaded) {
            t.run(retranslate);
            return;
        }
        TranslationActive = false;
        LanguageName = kEnglish;
        // The program goes on in English, as the loader's message says: windows that showed another language are
        // brought back to English too, rather than left in a language the program no longer speaks.
        if (!wasTranslated)
            return;
    }
    t.run([&] {
        if (LoadTranslation(kEnglish))
            retranslate();
    });
    TranslationActive = false;
}

} // namespace tv
