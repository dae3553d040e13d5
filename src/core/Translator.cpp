#include "core/Translator.h"

namespace tv {
QString Translate(int, const QString& defaultText) { return defaultText; }
} // namespace tv
