// Names of the language codes of audio and subtitle streams: the two-letter codes DVDs store
// and the three-letter codes of media files' language tags. The DVD plug-in and the engine's
// track descriptions share this one table.
#pragma once

namespace dvddec {

// The English name of a lower-case two-letter ISO 639-1 or three-letter ISO 639-2 code (either
// form), or null when unknown ("und", "mul" and other codes that name no language included).
const char* LanguageName(const char* code);

} // namespace dvddec
