// The run log's file: where it lives, its head and tail, and the entry writers.
#include "textio/run_log.h"

#include "interface/run_context.h"
#include "platform/files.h"
#include "textio/file_paths.h"
#include "textio/strings.h"
#include "textio/text_writer.h"

#include <cstring>

SInt16 HTMLlogfref = 0;

namespace {

// The head lines of a new page; the document type is HTML 4.01 Transitional.
const char* const kHeadLines[] = {
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">",
    "<html>", "<head>", "</head>", "<body>",
};
const char* const kTailLines[] = {"<hr>", "</body>", "</html>"};
// A reopened page is written from where its tail's "</body>" line begins:
// "</body>" and "</html>" with their line ends.
enum { kTailOverwrite = 16 };

const char* RecordPath(const RunContext* context) {
  return context ? context->stringPrefs[kStringPrefRecordPath] : nullptr;
}

void ToPString(const char* text, StringPtr counted) {
  size_t length = text ? std::strlen(text) : 0;
  if (length > 255) length = 255;
  counted[0] = static_cast<unsigned char>(length);
  if (length) std::memcpy(counted + 1, text, length);
}

OSErr WriteLiteralLine(SInt16 refNum, const char* line) {
  Str255 text;
  ToPString(line, text);
  return WriteStr(refNum, text, false, true);
}

// An escaped counted string (null: empty), without separators.
OSErr WriteEscaped(SInt16 refNum, ConstStr255Param text, Boolean lineEndAfter) {
  Str255 escaped;
  EscapeForHTML(text ? text + 1 : nullptr, text ? text[0] : 0, escaped);
  return WriteStr(refNum, escaped, false, lineEndAfter);
}

// The new page: its folder (which must not exist yet), the file and its head.
OSErr CreateLog(const char* folderPath, const char* filePath, SInt16* refNum) {
  FSSpec folder;
  CStringToFSSpec(folderPath, &folder);
  SInt32 folderID = 0;
  OSErr err = FSpDirCreate(&folder, smSystemScript, &folderID);
  if (err != noErr) return err;
  (void)FSCreatePath(filePath, 0, FOUR_CHAR_CODE("TEXT"));
  err = static_cast<OSErr>(FSOpenPath(filePath, refNum));
  if (err != noErr) return err;
  for (const char* line : kHeadLines) (void)WriteLiteralLine(*refNum, line);
  return noErr;
}

}  // namespace

void LogPathsForRecordPath(const char* recordPath, char* folderPath, char* filePath) {
  char folder[kLogPathCapacity];
  DuplicateCString(recordPath, folder, kLogPathCapacity);
  // The extension is looked for in the last name only; a name whose only '.'
  // is its first character (".log") has none.
  char* lastName = std::strrchr(folder, '/');
  lastName = lastName ? lastName + 1 : folder;
  char* dot = std::strrchr(lastName, '.');
  if (dot && dot != lastName)
    *dot = 0;
  else
    ConcatCStrings(folder, "+HTML", folder, kLogPathCapacity);
  ConcatCStrings(folder, "/index.html", filePath, kLogPathCapacity);
  ConcatCStrings(folder, "/", folderPath, kLogPathCapacity);
}

OSErr _OpenAndAppendIndexHTML(RunContext* context) {
  if (HTMLlogfref != 0) return noErr;
  const char* recordPath = RecordPath(context);
  if (!recordPath) return fnfErr;

  OSErr err = noErr;
  SInt16 refNum = 0;
  char* folderPath = AllocateCString(kLogPathCapacity);
  char* filePath = AllocateCString(kLogPathCapacity);
  if (!folderPath || !filePath) {
    err = memFullErr;
    goto out;
  }
  LogPathsForRecordPath(recordPath, folderPath, filePath);
  if (FSOpenPath(filePath, &refNum) == noErr) {
    (void)SetFPos(refNum, fsFromLEOF, -kTailOverwrite);
  } else {
    err = CreateLog(folderPath, filePath, &refNum);
    if (err != noErr) goto out;
  }
  HTMLlogfref = refNum;

out:
  DisposeCString(folderPath);
  DisposeCString(filePath);
  return err;
}

OSErr _CloseIndexHTML(void) {
  if (HTMLlogfref == 0) return noErr;
  for (const char* line : kTailLines) (void)WriteLiteralLine(HTMLlogfref, line);
  OSErr err = FSClose(HTMLlogfref);
  HTMLlogfref = 0;
  return err;
}

OSErr LogPString(RunContext* context, ConstStr255Param text) {
  OSErr err = _OpenAndAppendIndexHTML(context);
  if (err != noErr) return err;
  (void)WriteEscaped(HTMLlogfref, text, true);
  return WriteLiteralLine(HTMLlogfref, "<br>");
}

OSErr LogCString(RunContext* context, const char* text) {
  Str255 counted;
  ToPString(text, counted);
  return LogPString(context, counted);
}

// "Label12", then the units on a line of their own.
OSErr LogLabelVal(RunContext* context, ConstStr255Param label, SInt32 value, ConstStr255Param units) {
  OSErr err = _OpenAndAppendIndexHTML(context);
  if (err != noErr) return err;
  (void)WriteEscaped(HTMLlogfref, label, false);
  (void)WriteVal(HTMLlogfref, value, false, true);
  (void)WriteEscaped(HTMLlogfref, units, true);
  return WriteLiteralLine(HTMLlogfref, "<br>");
}

// "Label2.50000units" on one line.
OSErr LogLabelReal(RunContext* context, ConstStr255Param label, float value, ConstStr255Param units) {
  OSErr err = _OpenAndAppendIndexHTML(context);
  if (err != noErr) return err;
  (void)WriteEscaped(HTMLlogfref, label, false);
  (void)WriteReal(HTMLlogfref, value, false, false);
  (void)WriteEscaped(HTMLlogfref, units, true);
  return WriteLiteralLine(HTMLlogfref, "<br>");
}
