// Row conversions between Lab or CMYK and RGB, in place, at 8 and 16 bits.
// 16-bit samples are on the host scale 0..32768.
#pragma once
#include "platform/types.h"

void _ConvertLAB8toRGB24(UInt8* row, SInt32 count);
void _ConvertLAB16toRGB48(UInt16* row, SInt32 count);
void _ConvertRGB24toLAB8(UInt8* row, SInt32 count);
void _ConvertRGB48toLAB16(UInt16* row, SInt32 count);
void _ConvertCMYK8toRGB24(UInt8* row, SInt32 count);
void _ConvertCMYK16toRGB48(UInt16* row, SInt32 count);
void _ConvertRGB24toCMYK8(UInt8* row, SInt32 count);
void _ConvertRGB48toCMYK16(UInt16* row, SInt32 count);
