// Escaping of log texts for HTML: the five characters that HTML reserves or
// that browsers treat specially, and the Mac OS Roman letters and signs that
// have a named entity. Every other byte, ASCII or not, is copied unchanged.
#include "textio/run_log.h"

#include "textio/strings.h"

#include <cstring>

namespace {

struct HTMLEntity {
  unsigned char byte;
  const char* entity;
};

// 87 entries. 0xA5 (bullet) and 0xE1 (middle dot) share "&middot;", and the
// en dash 0xD0 is written as "&shy;".
constexpr HTMLEntity kEntities[] = {
    {0x22, "&quot;"}, {0x26, "&amp;"}, {0x3C, "&lt;"}, {0x3E, "&gt;"},
    {0x5C, "&#92;"}, {0x80, "&Auml;"}, {0x81, "&Aring;"}, {0x82, "&Ccedil;"},
    {0x83, "&Eacute;"}, {0x84, "&Ntilde;"}, {0x85, "&Ouml;"}, {0x86, "&Uuml;"},
    {0x87, "&aacute;"}, {0x88, "&agrave;"}, {0x89, "&acirc;"}, {0x8A, "&auml;"},
    {0x8B, "&atilde;"}, {0x8C, "&aring;"}, {0x8D, "&ccedil;"}, {0x8E, "&eacute;"},
    {0x8F, "&egrave;"}, {0x90, "&ecirc;"}, {0x91, "&euml;"}, {0x92, "&iacute;"},
    {0x93, "&igrave;"}, {0x94, "&icirc;"}, {0x95, "&iuml;"}, {0x96, "&ntilde;"},
    {0x97, "&oacute;"}, {0x98, "&ograve;"}, {0x99, "&ocirc;"}, {0x9A, "&ouml;"},
    {0x9B, "&otilde;"}, {0x9C, "&uacute;"}, {0x9D, "&ugrave;"}, {0x9E, "&ucirc;"},
    {0x9F, "&uuml;"}, {0xA1, "&deg;"}, {0xA2, "&cent;"}, {0xA3, "&pound;"},
    {0xA4, "&sect;"}, {0xA5, "&middot;"}, {0xA6, "&para;"}, {0xA7, "&szlig;"},
    {0xA8, "&reg;"}, {0xA9, "&copy;"}, {0xAB, "&acute;"}, {0xAC, "&uml;"},
    {0xAE, "&AElig;"}, {0xAF, "&Oslash;"}, {0xB1, "&plusmn;"}, {0xB4, "&yen;"},
    {0xB5, "&micro;"}, {0xBB, "&ordf;"}, {0xBC, "&ordm;"}, {0xBE, "&aelig;"},
    {0xBF, "&oslash;"}, {0xC0, "&iquest;"}, {0xC1, "&iexcl;"}, {0xC2, "&not;"},
    {0xC7, "&laquo;"}, {0xC8, "&raquo;"}, {0xCA, "&nbsp;"}, {0xCB, "&Agrave;"},
    {0xCC, "&Atilde;"}, {0xCD, "&Otilde;"}, {0xD0, "&shy;"}, {0xD6, "&divide;"},
    {0xD8, "&yuml;"}, {0xE1, "&middot;"}, {0xE5, "&Acirc;"}, {0xE6, "&Ecirc;"},
    {0xE7, "&Aacute;"}, {0xE8, "&Euml;"}, {0xE9, "&Egrave;"}, {0xEA, "&Iacute;"},
    {0xEB, "&Icirc;"}, {0xEC, "&Iuml;"}, {0xED, "&Igrave;"}, {0xEE, "&Oacute;"},
    {0xEF, "&Ocirc;"}, {0xF1, "&Ograve;"}, {0xF2, "&Uacute;"}, {0xF3, "&Ucirc;"},
    {0xF4, "&Ugrave;"}, {0xF8, "&macr;"}, {0xFC, "&cedil;"},
};

const char* EntityOf(unsigned char byte) {
  for (const HTMLEntity& e : kEntities)
    if (e.byte == byte) return e.entity;
  return nullptr;
}

}  // namespace

void EscapeForHTML(const unsigned char* text, SInt32 length, StringPtr escaped) {
  escaped[0] = 0;
  for (SInt32 i = 0; i < length && escaped[0] < 255; ++i) {
    Str255 piece;
    const char* entity = EntityOf(text[i]);
    if (entity) {
      piece[0] = static_cast<unsigned char>(std::strlen(entity));
      std::memcpy(piece + 1, entity, piece[0]);
    } else {
      piece[0] = 1;
      piece[1] = text[i];
    }
    ConcatPStrings(escaped, piece, escaped);  // cuts at 255, even inside an entity
  }
}
