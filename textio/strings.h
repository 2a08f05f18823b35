// Counted (length byte) and zero-terminated strings with fixed cutting rules.
#pragma once
#include "platform/types.h"

// Copies, converts and joins text in buffers the caller supplies; a block from AllocateCString is
// released with DisposeCString.
char* AllocateCString(SInt32 capacity);
void DisposeCString(char* string);
void DuplicateCString(const char* source, char* destination, SInt32 capacity);
void DuplicatePString(ConstStr255Param source, StringPtr destination);
void ConvertPStringToCString(unsigned char* string);
void ConvertCStringToPString(char* string);
// Takes no capacity, so result may need 256 bytes: lengths 200 and 100 keep only 55 characters of
// second.
void ConcatPStrings(ConstStr255Param first, ConstStr255Param second, StringPtr result);
void ConcatCStrings(const char* first, const char* second, char* result, SInt32 capacity);
