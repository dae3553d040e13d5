#pragma once
// Written by tools/mklanguages with the language files; do not edit by hand.

namespace tv {
// Every language file holds exactly this many lines.
constexpr int TranslationLineCount = 956;
} // namespace tv
