// The builder's side of the word table (payload/word_table.h): the words of a block worth a
// one-byte code, and the block's content coded with them.
#pragma once

#include "core/string.h"

namespace builder {

// The coded bytes of the length bytes at content: the table and the body. A word is a whole run
// of 2 to 64 ASCII letters, with the space in front of it when there is one; a word is given a
// code when it saves more bytes than its table entry and the escapes of its code byte cost, the
// rarest byte values becoming the codes. Empty when the coding would save less than a 32nd of the
// content, so that blocks without much text are not packed a second time for nothing.
core::String CodeWords(const char* content, int length);

}  // namespace builder
