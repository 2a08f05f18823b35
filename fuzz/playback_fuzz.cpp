// A host script file (JSON) played back to the plug-in's descriptor reader
// through the host's descriptor suite, with the filter's own settings block;
// then recorded and written as a script again. Checks that every played
// value in range is the one the block holds, and that a recording reads back.
#include "interface/run_context.h"
#include "interface/plugin_globals.h"
#include "filter/dog_hooks.h"
#include "host/core/descriptor_json.h"
#include "host/core/descriptor_suite.h"
#include "host/core/handle_procs.h"
#include "scripting/descriptor_exchange.h"
#include "scripting/settings_block.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// What the reader must have made of input i: the last float (or integer)
// value of its key that lies within the input's range, else the default.
float ExpectedValue(const hostcore::Descriptor& played, SPSettings* block, SInt32 i, float before) {
  SPSetting* entry = SPInputEntry(block, i);
  float min, max;
  std::memcpy(&min, &entry->min, 4);
  std::memcpy(&max, &entry->max, 4);
  float expected = before;
  for (const hostcore::DescriptorValue& v : played.values) {
    if (v.key != entry->key) continue;
    double wide;
    if (v.kind == hostcore::ValueKind::Float) wide = v.real;
    else if (v.kind == hostcore::ValueKind::Integer) wide = v.integer;
    else continue;
    const float narrowed = float(wide);
    if (min <= narrowed && narrowed <= max) expected = narrowed;
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > hostcore::kMaxScriptBytes) return 0;  // the host refuses larger scripts unread
  const std::string json(reinterpret_cast<const char*>(data), size);
  hostcore::Descriptor played;
  std::string why;
  if (!hostcore::DescriptorFromJson(json, &played, &why)) {
    if (why.empty()) __builtin_trap();
    return 0;
  }
  hostcore::DescriptorSuite suite;
  if (suite.Prepare(played, plugInDialogDontDisplay) != noErr) return 0;
  hostcore::DescriptorSuite::Activation active(&suite);

  FilterRecord record;
  std::memset(&record, 0, sizeof record);
  record.descriptorParameters = suite.parameters();
  record.handleProcs = hostcore::HostHandleProcs();
  PluginGlobals globals;
  std::memset(&globals, 0, sizeof globals);
  globals.filterRecord = &record;
  static RunContext context;  // zero preferences: the defaults are 0
  context.filterRecord = &record;

  SPSettings* block = _AllocateSPBlock(22);
  if (block == nullptr) return 0;
  InitializeSPSettings(block, FOUR_CHAR_CODE("udef"), false, false);
  GetDefaultSettings(&context, block);
  const SInt32 inputs = CountSPInputs(block);
  float before[22];
  for (SInt32 i = 0; i < inputs; ++i) before[i] = GetSPInputSettingFloat(block, i);

  if (!_ReadScriptParamFromPS(&globals, block)) __builtin_trap();  // playInfo 0 leaves the dialog out
  for (SInt32 i = 0; i < inputs; ++i) {
    const float got = GetSPInputSettingFloat(block, i), want = ExpectedValue(played, block, i, before[i]);
    if (std::memcmp(&got, &want, 4) != 0) __builtin_trap();
  }

  _WriteScriptParamToPS(&globals, block);
  _DisposeSPBlock(block);
  std::optional<hostcore::Descriptor> recorded = suite.TakeRecorded();
  if (!recorded) __builtin_trap();
  hostcore::Descriptor again;
  if (!hostcore::DescriptorFromJson(hostcore::DescriptorToJson(*recorded), &again, &why)) __builtin_trap();
  if (again.values.size() != size_t(inputs)) __builtin_trap();
  return 0;
}
