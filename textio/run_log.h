// The HTML run log: index.html in a folder named after the parameter-record
// file (string preference 2 of the run context). It is opened by the first
// entry of a run and closed, with its tail, at the end of the run.
#pragma once
#include "platform/types.h"

struct RunContext;

// Reference number of the open log; 0 when none is open.
extern SInt16 HTMLlogfref;

enum { kLogPathCapacity = 514 };

// The log's folder and file paths for a record path, each cut at 513
// characters: "/a/run.txt" gives "/a/run/" and "/a/run/index.html"; a last
// name without extension gets "+HTML" ("/a/logs/" gives "/a/logs/+HTML/").
void LogPathsForRecordPath(const char* recordPath, char* folderPath, char* filePath);

// noErr when the log is open afterwards. A new log gets its folder and head;
// an existing one is positioned to overwrite its old tail's last two lines.
OSErr _OpenAndAppendIndexHTML(RunContext* context);
// Writes the tail, closes the log and sets HTMLlogfref to 0; noErr when no
// log is open.
OSErr _CloseIndexHTML(void);

// The entry writers open the log first and return its error when they cannot;
// otherwise the result of their last write. Null texts count as empty.
OSErr LogCString(RunContext* context, const char* text);
// One escaped line of a counted string and "<br>": the lines of LogCString.
OSErr LogPString(RunContext* context, ConstStr255Param text);
OSErr LogLabelVal(RunContext* context, ConstStr255Param label, SInt32 value, ConstStr255Param units);
OSErr LogLabelReal(RunContext* context, ConstStr255Param label, float value, ConstStr255Param units);

// text with the characters that HTML reserves and the accented letters of
// Mac OS Roman replaced by their entities, cut at 255 characters.
void EscapeForHTML(const unsigned char* text, SInt32 length, StringPtr escaped);
