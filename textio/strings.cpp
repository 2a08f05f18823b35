// Counted (length byte) and zero-terminated strings. The cutting rules keep
// every counted string within 255 characters and every zero-terminated copy
// or join within its capacity, ended by a NUL.
#include "textio/strings.h"

#include "platform/memory.h"

#include <cstring>

namespace {

const char kDeletedMark[] = "<deleted>";  // 9 characters and the NUL

size_t CStringLength(const char* string) { return string ? std::strlen(string) : 0; }

}  // namespace

// Returns a zero-filled block of capacity bytes, or null when memory is short
// or the capacity cannot hold even the terminating NUL.
char* AllocateCString(SInt32 capacity) {
  if (capacity <= 0) return nullptr;
  return NewPtrClear(capacity);
}

// Overwrites the text before releasing it, so that a stale pointer reads
// "<deleted>" or an empty string rather than the old content.
void DisposeCString(char* string) {
  if (!string) return;
  Size size = GetPtrSize(string);
  if (size >= Size(sizeof kDeletedMark))
    std::memcpy(string, kDeletedMark, sizeof kDeletedMark);
  else if (size > 0)
    string[0] = '\0';
  DisposePtr(string);
}

// Copies at most capacity - 1 characters and always ends with a NUL; a null
// source gives an empty string. Bytes after the NUL are left alone.
void DuplicateCString(const char* source, char* destination, SInt32 capacity) {
  if (!destination || capacity <= 0) return;
  size_t length = CStringLength(source);
  if (length > size_t(capacity) - 1) length = size_t(capacity) - 1;
  if (length > 0) std::memmove(destination, source, length);
  destination[length] = '\0';
}

// A null source gives an empty counted string.
void DuplicatePString(ConstStr255Param source, StringPtr destination) {
  if (!destination) return;
  if (!source) {
    destination[0] = 0;
    return;
  }
  std::memmove(destination, source, size_t(source[0]) + 1);
}

void ConvertPStringToCString(unsigned char* string) {
  if (!string) return;
  size_t length = string[0];
  std::memmove(string, string + 1, length);
  string[length] = '\0';
}

// Uses the NUL's place, so it needs no more room than the string had.
void ConvertCStringToPString(char* string) {
  if (!string) return;
  size_t length = std::strlen(string);
  if (length > 255) length = 255;
  std::memmove(string + 1, string, length);
  string[0] = char(UInt8(length));
}

// The second part goes into place before the first, so result may be either
// operand (or both), as when a string is appended to in place.
void ConcatPStrings(ConstStr255Param first, ConstStr255Param second, StringPtr result) {
  if (!result) return;
  size_t firstLength = first ? first[0] : 0;
  size_t secondLength = second ? second[0] : 0;
  if (firstLength + secondLength > 255) secondLength = 255 - firstLength;
  if (secondLength > 0) std::memmove(result + 1 + firstLength, second + 1, secondLength);
  if (firstLength > 0) std::memmove(result + 1, first + 1, firstLength);
  result[0] = UInt8(firstLength + secondLength);
}

// Keeps at most capacity - 1 characters: the second string is cut first, the
// first only when it alone fills the capacity. As with ConcatPStrings the
// result may be either operand.
void ConcatCStrings(const char* first, const char* second, char* result, SInt32 capacity) {
  if (!result || capacity <= 0) return;
  size_t room = size_t(capacity) - 1;
  size_t firstLength = CStringLength(first);
  size_t secondLength = CStringLength(second);
  if (firstLength > room) firstLength = room;
  if (secondLength > room - firstLength) secondLength = room - firstLength;
  if (secondLength > 0) std::memmove(result + firstLength, second, secondLength);
  if (firstLength > 0) std::memmove(result, first, firstLength);
  result[firstLength + secondLength] = '\0';
}
