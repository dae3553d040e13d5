#pragma once
#include <QString>

namespace tv {
// The text of message id in the current language, or the given English text.
QString Translate(int id, const QString& defaultText);
} // namespace tv
