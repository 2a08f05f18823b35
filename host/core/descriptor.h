// The host's scripting descriptors: an ordered list of keyed, typed values,
// and the flat form in which a descriptor travels through a handle of the
// platform layer (the `descriptor` field of the descriptor parameters).
#pragma once
#include "interface/host_interface.h"

#include <string>
#include <vector>

namespace hostcore {

enum class ValueKind { Integer, Float, Boolean, Text, Enumerated };

// Descriptor type codes that getKeyProc reports for each kind.
constexpr DescriptorTypeID kTypeInteger = FOUR_CHAR_CODE("long");
constexpr DescriptorTypeID kTypeFloat = FOUR_CHAR_CODE("doub");
constexpr DescriptorTypeID kTypeBoolean = FOUR_CHAR_CODE("bool");
constexpr DescriptorTypeID kTypeText = FOUR_CHAR_CODE("TEXT");
constexpr DescriptorTypeID kTypeEnumerated = FOUR_CHAR_CODE("enum");

struct DescriptorValue {
  DescriptorKeyID key = 0;
  ValueKind kind = ValueKind::Integer;
  SInt32 integer = 0;
  double real = 0.0;
  bool boolean = false;
  std::string text;                  // bytes as the plug-in gave them, no NUL
  DescriptorEnumTypeID enumType = 0;
  DescriptorEnumID enumValue = 0;
};

struct Descriptor {
  std::vector<DescriptorValue> values;
};

DescriptorTypeID TypeOf(ValueKind kind);
const char* ValueKindName(ValueKind kind);

DescriptorValue IntegerValue(DescriptorKeyID key, SInt32 value);
DescriptorValue FloatValue(DescriptorKeyID key, double value);
DescriptorValue BooleanValue(DescriptorKeyID key, bool value);
DescriptorValue TextValue(DescriptorKeyID key, std::string value);
DescriptorValue EnumeratedValue(DescriptorKeyID key, DescriptorEnumTypeID type, DescriptorEnumID value);

// Replaces the value of the same key, or appends it.
void SetValue(Descriptor* descriptor, DescriptorValue value);
const DescriptorValue* FindValue(const Descriptor& descriptor, DescriptorKeyID key);

// The flat form in a new handle of the platform layer; null when memory is
// short. The plug-in may release it with DisposeHandle.
Handle FlattenDescriptor(const Descriptor& descriptor);
// Reads the flat form back; false when the handle does not hold one.
bool UnflattenDescriptor(Handle flat, Descriptor* descriptor);

// A four-character code as text, and back (false unless exactly 4 bytes).
std::string KeyText(UInt32 code);
bool ParseKey(const std::string& text, UInt32* code);

}  // namespace hostcore
