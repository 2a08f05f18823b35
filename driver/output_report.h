// The report of a filter's output settings at the end of the processing step:
// one line in the parameter record (string preference 2), the entries in the
// run log beside it, then the run log closed. With no record path nothing is
// written and the log is left as it is.
#pragma once

struct RunContext;
struct SPSettings;

// Write errors and files that cannot be opened are ignored: the report never
// changes the run's result.
void ReportOutputSettings(RunContext* context, SPSettings* block);
