// The message catalogue (GNU gettext) of the user's language, as the
// locale asks for it: LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
#pragma once

namespace kelvo::platform {

// Takes the language from the environment and opens Kelvo's catalogue:
// the one KELVO_LOCALEDIR names, else the one beside the program in a build tree ("locale/" next to it), or
// under the prefix it is installed in ("../share/locale"), else the one
// the build was configured to install. Texts come out in UTF-8; the reasons
// the C library gives for a failed call stay in English. Call it only where the user's side is
// UTF-8: a Shift-JIS side keeps its own texts.
void open_message_catalogue();

// The catalogue's text for `english`, or `english` itself where the
// language is English or the catalogue lacks it.
const char* translated(const char* english);
// The catalogue's form of a text about `count` things, given by its English
// for one and for more.
const char* translated(const char* one, const char* many, unsigned long count);

}  // namespace kelvo::platform
