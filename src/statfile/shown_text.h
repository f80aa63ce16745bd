// Text that came from a file or from another program, made safe to show: in a message box, and
// above all on a terminal, where a stray escape sequence in a variable's name or a lock file's
// user field would clear the screen or rewrite what the user reads. Every message of the
// program and its tools that quotes such a text passes it through here.
#pragma once

#include <string>
#include <string_view>

namespace meresszim::statfile {

// `text` with every control character (C0, DEL and C1), the characters that reorder text
// around them (bidirectional embeddings, overrides and isolates) and every byte that is not part
// of valid UTF-8 written as an escape: "\n", "\r", "\t", "\x1b" for a byte or a C0 control,
// "\u202e" for a character. Everything else, accented letters and backslashes included, stays.
std::string ShownText(std::string_view text);

}  // namespace meresszim::statfile
