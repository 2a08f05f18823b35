/*
 * Builds the manual page and the bash completion script as strings, taking option names, texts and
 * exit statuses from the tables in options.cpp. The page is a fixed head, one entry per option and
 * per exit status with the table's texts escaped for roff, and a fixed tail. The completion is a
 * fixed script whose marks between @ signs are replaced by option names, sorted by the kind of
 * value that follows them. No state is kept between calls.
 */
#include "host/cli/manual_page.h"

#include "host/cli/options.h"

namespace filterhost {

namespace {

// Text for roff: backslashes and hyphens escaped, `code` in bold, the few
// non-ASCII signs of the texts as roff's own glyphs.
std::string Roff(const std::string& text) {
  std::string out;
  // Backquotes come in pairs: the first switches to bold and the second back to roman, so `a-b`
  // becomes \fBa\-b\fR. An unpaired one would leave the rest of the text in bold.
  bool bold = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (text.compare(i, 3, "×") == 0) {
      out += "\\(mu";
      i += 2;
    } else if (text.compare(i, 3, "−") == 0) {
      // The minus sign takes three bytes in UTF-8; the step of 2 below and the loop's own ++i pass
      // over all of them, so none is copied as well.
      out += "\\-";
      i += 2;
    } else if (c == '`') {
      out += bold ? "\\fR" : "\\fB";
      bold = !bold;
    } else if (c == '\\') {
      // A bare backslash would start a roff escape and swallow the characters after it.
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  // A line that starts with a dot or an apostrophe would be a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// Goes into the page as it stands, without Roff(), so its hyphens and fonts are escaped by hand.
// It has to end with the OPTIONS heading and a newline, because ManualPage() puts the option
// groups straight after it as subsections.
const char* kHead = R"(.TH FILTERHOST 1 "" "filterhost" "User Commands"
.SH NAME
filterhost \- run a filter plug-in module over image files, as an image editor runs a filter
.SH SYNOPSIS
.B filterhost
[\fIOPTIONS\fR] \fIINPUT\fR \fIOUTPUT\fR
.br
.B filterhost
[\fIOPTIONS\fR] \fB\-\-out\-dir\fR \fIDIR\fR \fIINPUT\fR...
.br
.B filterhost
[\fB\-\-plugin\fR \fIMODULE\fR] \fB\-\-info\fR | \fB\-\-forget\fR | \fB\-\-version\fR
.br
.B filterhost \-\-help
.SH DESCRIPTION
.B filterhost
loads a plug-in module (by default the Difference-of-Gaussians module installed
with it), reads \fIINPUT\fR, hands the image to the plug-in row by row as an
image editor does, and writes the result to \fIOUTPUT\fR. The output format
follows \fIOUTPUT\fR's extension: .png, .tif/.tiff, .jpg/.jpeg. The output is
written to a temporary file beside \fIOUTPUT\fR and renamed into place only
when everything succeeded, so a failed or cancelled run never leaves a partial
file, and an existing \fIOUTPUT\fR stays as it was.
.PP
\fIINPUT\fR \fB\-\fR reads the image from standard input (its format from its
first bytes) and \fIOUTPUT\fR \fB\-\fR writes it to standard output, in the
format of \fB\-\-format\fR or else the input's own; standard output then
carries the image alone, and nothing at all when the run fails.
.PP
The image keeps its mode (grey, RGB, CMYK, Lab, multichannel), its bit depth,
its extra channels and its metadata. Ctrl-C cancels the run: no output is
written; a second Ctrl-C ends the process at once.
.SH OPTIONS
)";

// Skips Roff() like the head. The option names in its examples are written by hand, so renaming an
// option in the table means changing them here too.
const char* kTail = R"(.SH ENVIRONMENT
.TP
.B XDG_CONFIG_HOME
the folder of the preferences file (default \fI~/.config\fR).
.TP
.B TMPDIR
the folder under which each process makes its private folder of temporary
image files (default \fI/tmp\fR).
.TP
.B DISPLAY
the X display the dialog opens on. Without one, or one that does not answer
within 5 seconds, runs play back the given or last-used values. With one, a
run without values opens the dialog by itself only when standard input and
standard error are terminals and the process is in the terminal's foreground.
.SH FILES
.TP
.I $XDG_CONFIG_HOME/NORVpref
(default \fI~/.config/NORVpref\fR) the plug-in's preferences, among them its
last-used values, read and rewritten by every run under a file lock.
.TP
.I $TMPDIR
(default \fI/tmp\fR) holds a private folder per process for temporary image
files, removed when the process ends.
.SH EXAMPLES
Filter a photograph with w1 = 1, w2 = 4 and G = 100:
.PP
.nf
.RS
filterhost \-\-param DOGa=1 \-\-param DOGb=4 \-\-param DOGc=100 photo.tif photo\-dog.tif
.RE
.fi
.PP
Choose the values in the dialog and record them, then play them back over a
folder of photographs into TIFF files:
.PP
.nf
.RS
filterhost \-\-dialog \-\-record dog.json photo.png photo\-dog.png
filterhost \-\-play dog.json \-\-out\-dir filtered \-\-format tiff photos/*.jpg
.RE
.fi
.PP
Filter only inside a mask, and in a pipeline:
.PP
.nf
.RS
filterhost \-\-param gain=120 \-\-mask mask.png photo.tif photo\-dog.tif
filterhost \-\-param gain=120 \- \- < photo.jpg > photo\-dog.jpg
.RE
.fi
.PP
List what the module takes, and forget the values last chosen:
.PP
.nf
.RS
filterhost \-\-info
filterhost \-\-forget
.RE
.fi
.SH SEE ALSO
.BR gimp (1),
.BR exiftool (1),
.BR vips (1)
)";

}  // namespace

std::string ManualPage() {
  std::string page = kHead;
  std::string group;
  for (const OptionInfo& o : Options()) {
    // A heading is written wherever the group differs from that of the row before, so the rows of
    // one group must stand together in the table; a stray row would repeat its group's heading.
    // The empty start value gives the first row its heading.
    if (o.group != group) {
      group = o.group;
      page += ".SS " + group + "\n";
    }
    // For --format the tag line is \fB\-\-format\fR \fIFMT\fR. The argument skips Roff(), so its
    // name must need no escaping; it is null for a flag, and a null must not reach the string
    // addition.
    page += ".TP\n\\fB" + Roff(o.name) + "\\fR" + (o.argument ? std::string(" \\fI") + o.argument + "\\fR" : "") +
            "\n" + Roff(o.manual) + "\n";
  }
  page += ".SH EXIT STATUS\n";
  for (const ExitMeaning& e : ExitMeanings())
    page += ".TP\n.B " + std::to_string(e.status) + "\n" + Roff(e.manual) + "\n";
  page += kTail;
  return page;
}

namespace {

// The options whose value is of kind, as a case pattern ("--a|--b").
std::string OptionsOfKind(ValueKind kind) {
  // For kFile this gives --play|--record|--dialog-script, in table order.
  std::string names;
  for (const OptionInfo& o : Options())
    if (o.kind == kind && o.argument) names += (names.empty() ? "" : "|") + std::string(o.name);
  // An empty pattern would leave a lone closing parenthesis in the script's case statement, and
  // bash could not parse the function.
  return names.empty() ? "--" : names;  // "--" alone is never an option's name
}

// The search goes on behind the inserted text, so a text that holds its own mark cannot make it
// loop.
void Replace(const std::string& mark, const std::string& text, std::string* script) {
  for (size_t at = script->find(mark); at != std::string::npos; at = script->find(mark, at + text.size()))
    script->replace(at, mark.size(), text);
}

// The raw string needs the BASH delimiter because the script itself holds a parenthesis followed
// by a quote. _filterhost_keys depends on the layout that PrintInfo() in main.cpp prints: a line
// starting with "keys", then one line per key indented by two spaces. A change there breaks the
// completion of --param.
const char* kCompletion = R"BASH(# bash completion for filterhost, written from its table of options.

# The keys and readable names (as first-width) that the module takes, from
# filterhost --info with the --plugin given on the line, each followed by =.
_filterhost_keys() {
  local program=${COMP_WORDS[0]} plugin=() i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --plugin) plugin=(--plugin "${COMP_WORDS[i + 1]}") ;;
      --plugin=*) plugin=(--plugin "${COMP_WORDS[i]#--plugin=}") ;;
    esac
  done
  "$program" "${plugin[@]}" --info 2>/dev/null | awk '
    /^keys/ { keys = 1; next }
    keys && /^  / {
      print $1 "="
      name = substr($0, 3); sub(/^[^ ]+  /, "", name); sub(/:.*/, "", name)
      gsub(/ /, "-", name); print tolower(name) "="
    }'
}

# Folders, and the files whose names end in one of the extensions (a regular
# expression, matched without regard to case).
_filterhost_files() {
  local f
  for f in $(compgen -f -- "$1"); do
    [[ -d $f || ${f,,} =~ $2 ]] && COMPREPLY+=("$f")
  done
}

_filterhost() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local IFS=$'\n'
  COMPREPLY=()
  case $prev in
    @KEYVALUE@)
      COMPREPLY=($(compgen -W "$(_filterhost_keys)" -- "$cur"))
      compopt -o nospace 2>/dev/null
      return ;;
    @FORMAT@)
      COMPREPLY=($(compgen -W $'png\ntiff\njpeg' -- "$cur"))
      return ;;
    @FOLDER@)
      COMPREPLY=($(compgen -d -- "$cur"))
      return ;;
    @MODULE@)
      _filterhost_files "$cur" '\.so$'
      return ;;
    @IMAGE@)
      _filterhost_files "$cur" '\.(png|tiff?|jpe?g)$'
      return ;;
    @FILE@)
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    @TEXT@)
      return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W $'@OPTIONS@' -- "$cur"))
    return
  fi
  _filterhost_files "$cur" '\.(png|tiff?|jpe?g)$'
}
complete -o filenames -F _filterhost filterhost
)BASH";

}  // namespace

std::string BashCompletion() {
  std::string options;
  // Joined by a backslash and an n as two characters, which bash's $'...' turns into line breaks.
  // The script sets IFS to a newline alone, so spaces would not part the names.
  for (const OptionInfo& o : Options()) options += (options.empty() ? "" : "\\n") + std::string(o.name);
  std::string script = kCompletion;
  Replace("@KEYVALUE@", OptionsOfKind(ValueKind::kKeyValue), &script);
  Replace("@FORMAT@", OptionsOfKind(ValueKind::kFormat), &script);
  Replace("@FOLDER@", OptionsOfKind(ValueKind::kFolder), &script);
  Replace("@MODULE@", OptionsOfKind(ValueKind::kModule), &script);
  Replace("@IMAGE@", OptionsOfKind(ValueKind::kImage), &script);
  Replace("@FILE@", OptionsOfKind(ValueKind::kFile), &script);
  Replace("@TEXT@", OptionsOfKind(ValueKind::kText), &script);
  Replace("@OPTIONS@", options, &script);
  return script;
}

}  // namespace filterhost
