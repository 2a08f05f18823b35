// A small host for the plug-in's tests: it keeps a document in memory, fills a
// FilterRecord, delivers and stores rows as the interface promises, answers
// progress, abort and the descriptor suite from tables, and calls the
// selectors in a host's order. Not the real host: it exists to watch the
// plug-in from the outside.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "interface/host_interface.h"
#include "interface/plugin_globals.h"

namespace testhost {

struct Document {
  SInt16 imageMode = plugInModeRGBColor;
  SInt32 depth = 8;
  SInt16 planes = 3;
  SInt32 width = 0;
  SInt32 height = 0;
  std::vector<UInt8> pixels;  // rows of width x planes samples, native order
  std::vector<UInt8> mask;    // width x height bytes, or empty

  SInt32 BytesPerSample() const { return depth == 16 ? 2 : depth == 32 ? 4 : 1; }
  size_t RowBytes() const { return (size_t)width * planes * BytesPerSample(); }
  UInt8* Sample(SInt32 x, SInt32 y, SInt32 plane) {
    return pixels.data() + (size_t)y * RowBytes() + ((size_t)x * planes + plane) * BytesPerSample();
  }
  const UInt8* Sample(SInt32 x, SInt32 y, SInt32 plane) const {
    return pixels.data() + (size_t)y * RowBytes() + ((size_t)x * planes + plane) * BytesPerSample();
  }
};

// A document of random samples in the host's ranges (0..255, 0..32768, 0..1).
Document RandomDocument(SInt16 imageMode, SInt32 depth, SInt16 planes, SInt32 width, SInt32 height, unsigned seed);

// One value of a descriptor, as played back or as recorded.
struct DescriptorItem {
  DescriptorKeyID key = 0;
  DescriptorTypeID type = 0;  // 'doub', 'long', 'bool', 'TEXT', 'enum'
  double real = 0.0;
  SInt32 integer = 0;
  Boolean flag = false;
  std::string text;          // a text value; recorded texts keep the whole handle
  DescriptorEnumTypeID enumType = 0;
  DescriptorEnumID enumValue = 0;
  OSErr error = noErr;       // what the get procedure answers
};

DescriptorItem FloatItem(const char* key, double value);

struct Options {
  bool advanceState = true;
  bool callParameters = false;
  bool descriptorSuite = true;
  bool handleProcs = true;
  SInt16 playInfo = plugInDialogDontDisplay;
  bool playback = false;                 // hand the plug-in a descriptor
  std::vector<DescriptorItem> items;     // what it holds
  bool readTokenNull = false;            // openReadDescriptorProc yields no token
  bool writeTokenNull = false;
  Rect filterRect = {0, 0, 0, 0};        // empty: the whole document
  SInt32 abortAtCall = -1;               // abortProc call (0-based) from which it answers true
  SInt32 advanceErrorAtCall = -1;        // advanceState call (0-based) that answers advanceError
  SInt16 advanceError = userCanceledErr;
};

struct Host {
  explicit Host(const Document& source, const Options& options = Options());
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  SInt16 Call(SInt16 selector);
  // parameters (when asked), prepare, start, continue until the rectangles are
  // empty (without advanceState), finish. The first nonzero result, else 0.
  SInt16 Run();
  // The record as the plug-in left it in the host's storage word.
  PluginGlobals Globals() const;
  // Delivers the rows the rectangles request; stores the delivered out row.
  void Deliver();
  void StoreOut();
  bool RectsEmpty() const;

  PluginEntryProc entry;  // the plug-in's entry point: linked in, or the module's `main`
  Options options;
  Document source;    // what the host hands in
  Document document;  // the document as the host holds it (the result)
  FilterRecord record;
  PIDescriptorParameters descriptorParameters;
  ReadDescriptorProcs readProcs;
  WriteDescriptorProcs writeProcs;
  HandleProcs handles;
  intptr_t data = 0;

  std::vector<UInt8> inBuffer, outBuffer, maskBuffer;
  Rect deliveredOut = {0, 0, 0, 0};
  std::vector<std::pair<SInt32, SInt32>> progress;
  SInt32 abortCalls = 0;
  SInt32 advanceCalls = 0;
  SInt32 continueCalls = 0;
  std::vector<SInt16> phasesSeen;  // phase after every continue the host made

  // Descriptor traffic.
  std::vector<DescriptorKeyID> keyListSeen;
  bool readOpened = false;
  bool readClosed = false;
  size_t readPosition = 0;
  bool writeOpened = false;
  bool writeClosed = false;
  std::vector<DescriptorItem> recorded;
  Handle playedDescriptor = nullptr;  // the handle handed in
  SInt32 hostDisposals = 0;           // handles released through disposeProc
};

// The host whose procedures are being called (procedures take no user data).
Host* CurrentHost();

// A private preferences folder ($XDG_CONFIG_HOME) for one test, removed after.
struct PrefsFolder {
  PrefsFolder();
  ~PrefsFolder();
  std::string folder;                 // the XDG_CONFIG_HOME path
  std::string FilePath() const;       // folder/NORVpref
  std::vector<UInt8> Read() const;    // empty when there is no file
  void Write(const std::vector<UInt8>& bytes) const;
  void Remove() const;                // as before the first run
};

// Helpers for numbers in byte blocks.
float FloatAt(const std::vector<UInt8>& bytes, size_t offset);
void PutFloat(std::vector<UInt8>& bytes, size_t offset, float value);

}  // namespace testhost
