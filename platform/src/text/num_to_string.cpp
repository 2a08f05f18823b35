// Decimal text of an integer, as the system's number formatting gives it.
#include "platform/text_utils.h"

void NumToString(long theNum, Str255 theString) {
  // Digits of the magnitude, built backwards; unsigned so that the most
  // negative value has a magnitude too.
  unsigned long magnitude = theNum < 0 ? 0ul - static_cast<unsigned long>(theNum) : static_cast<unsigned long>(theNum);
  unsigned char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<unsigned char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);

  int length = 0;
  if (theNum < 0) theString[++length] = '-';
  while (count > 0) theString[++length] = digits[--count];
  theString[0] = static_cast<unsigned char>(length);
}
