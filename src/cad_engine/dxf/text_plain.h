#pragma once
// Plain text of TEXT and MTEXT entities: the control codes and inline formatting a drawing stores
// turned into the characters a reader sees.
#include <string>
#include <string_view>
#include <vector>

namespace velkora::dxf {

// TEXT / ATTRIB: %%c -> "Ø", %%d -> "°", %%p -> "±", %%% -> "%", %%nnn -> the character with
// code nnn; %%u and %%o (underline, overline toggles) removed; "%%" before anything else is kept.
std::string text_plain(std::string_view raw);

// MTEXT: formatting codes stripped (\f...; \H...; \C...; \A...; \L \l \O \o \K \k \W \Q \T ...,
// braces), \P and line feeds as '\n', \~ as a space, \\ \{ \} as themselves, \U+XXXX decoded,
// stacked fractions \S a^b; / \S a/b; / \S a#b; as "a/b"; TEXT's %% codes converted as well.
std::string mtext_plain(std::string_view raw);

// The lines of an MTEXT's plain text (split at '\n'), untrimmed, empty lines kept.
std::vector<std::string> mtext_lines(std::string_view raw);

// Decodes one UTF-8 text into code points (invalid bytes become U+FFFD).
std::u32string utf8_to_u32(std::string_view s);

}  // namespace velkora::dxf
