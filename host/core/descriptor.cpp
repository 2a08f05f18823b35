// Descriptor values and their flat form:
//   'HDsc', count (u32), then per value: key (u32), type (u32), payload
//   long: i32 | doub: f64 | bool: u8 | TEXT: length (u32), bytes | enum: type (u32), value (u32)
// All numbers in the machine's byte order.
#include "host/core/descriptor.h"

#include "platform/memory.h"

#include <cstring>
#include <new>

namespace hostcore {

namespace {

// Builds descriptor values, looks them up by key, and converts a whole descriptor to and from one
// block of bytes in a Handle. FlattenDescriptor collects the bytes in a vector and then copies
// them into a new handle; UnflattenDescriptor walks them with Reader and lets TakePayload choose
// the field by the stored type. The two must agree on the order and width of each field, so a new
// kind needs changes in TypeOf, TakePayload and FlattenDescriptor together.
constexpr UInt32 kFlatMagic = FOUR_CHAR_CODE("HDsc");

void Append(std::vector<char>* out, const void* bytes, size_t count) {
  const char* p = static_cast<const char*>(bytes);
  out->insert(out->end(), p, p + count);
}

// The width written is that of T, so a size_t has to be cast to UInt32 first or the reader would
// lose its place.
template <typename T>
void AppendValue(std::vector<char>* out, T value) {
  Append(out, &value, sizeof value);
}

// A cursor over bytes it does not own; they must stay in place while it is used. at_ never passes
// size_, so size_ - at_ cannot wrap round, and a failed read does not advance.
class Reader {
 public:
  Reader(const char* data, size_t size) : data_(data), size_(size) {}
  template <typename T>
  bool Take(T* value) {
    if (size_ - at_ < sizeof(T)) return false;
    // Copied rather than read through a cast pointer, as fields may be unaligned: after the 8-byte
    // header a boolean takes 4 + 4 + 1 bytes, so the next key starts at offset 17.
    std::memcpy(value, data_ + at_, sizeof(T));
    at_ += sizeof(T);
    return true;
  }
  bool TakeText(size_t count, std::string* text) {
    // Tested before assign, so a length larger than the remaining data allocates nothing.
    if (size_ - at_ < count) return false;
    text->assign(data_ + at_, count);
    at_ += count;
    return true;
  }
  bool AtEnd() const { return at_ == size_; }

 private:
  const char* data_;
  size_t size_;
  size_t at_ = 0;
};

// An unknown type fails the whole read, because its payload's length is unknown and the next value
// could not be found.
bool TakePayload(Reader* in, DescriptorTypeID type, DescriptorValue* v) {
  switch (type) {
    case kTypeInteger:
      v->kind = ValueKind::Integer;
      return in->Take(&v->integer);
    case kTypeFloat:
      v->kind = ValueKind::Float;
      return in->Take(&v->real);
    case kTypeBoolean: {
      UInt8 b = 0;
      v->kind = ValueKind::Boolean;
      if (!in->Take(&b)) return false;
      // Any nonzero byte counts as true; the writer stores 1.
      v->boolean = b != 0;
      return true;
    }
    case kTypeText: {
      UInt32 length = 0;
      v->kind = ValueKind::Text;
      return in->Take(&length) && in->TakeText(length, &v->text);
    }
    case kTypeEnumerated:
      v->kind = ValueKind::Enumerated;
      return in->Take(&v->enumType) && in->Take(&v->enumValue);
  }
  return false;
}

}  // namespace

DescriptorTypeID TypeOf(ValueKind kind) {
  switch (kind) {
    case ValueKind::Integer: return kTypeInteger;
    case ValueKind::Float: return kTypeFloat;
    case ValueKind::Boolean: return kTypeBoolean;
    case ValueKind::Text: return kTypeText;
    case ValueKind::Enumerated: return kTypeEnumerated;
  }
  return 0;
}

const char* ValueKindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::Integer: return "integer";
    case ValueKind::Float: return "float";
    case ValueKind::Boolean: return "boolean";
    case ValueKind::Text: return "text";
    case ValueKind::Enumerated: return "enumerated";
  }
  return "unknown";
}

DescriptorValue IntegerValue(DescriptorKeyID key, SInt32 value) {
  DescriptorValue v;
  v.key = key;
  v.kind = ValueKind::Integer;
  v.integer = value;
  return v;
}

DescriptorValue FloatValue(DescriptorKeyID key, double value) {
  DescriptorValue v;
  v.key = key;
  v.kind = ValueKind::Float;
  v.real = value;
  return v;
}

DescriptorValue BooleanValue(DescriptorKeyID key, bool value) {
  DescriptorValue v;
  v.key = key;
  v.kind = ValueKind::Boolean;
  v.boolean = value;
  return v;
}

DescriptorValue TextValue(DescriptorKeyID key, std::string value) {
  DescriptorValue v;
  v.key = key;
  v.kind = ValueKind::Text;
  v.text = std::move(value);
  return v;
}

DescriptorValue EnumeratedValue(DescriptorKeyID key, DescriptorEnumTypeID type, DescriptorEnumID value) {
  DescriptorValue v;
  v.key = key;
  v.kind = ValueKind::Enumerated;
  v.enumType = type;
  v.enumValue = value;
  return v;
}

// A replaced value keeps its place in the order; a new key goes to the end.
void SetValue(Descriptor* descriptor, DescriptorValue value) {
  for (DescriptorValue& v : descriptor->values) {
    if (v.key == value.key) {
      v = std::move(value);
      return;
    }
  }
  descriptor->values.push_back(std::move(value));
}

// Gives the first match. The pointer leads into the vector, so adding a value can invalidate it.
const DescriptorValue* FindValue(const Descriptor& descriptor, DescriptorKeyID key) {
  for (const DescriptorValue& v : descriptor.values)
    if (v.key == key) return &v;
  return nullptr;
}

// Returns a new handle that the caller owns, or nullptr when memory runs out in the vector or in
// NewHandle. A single integer value gives 8 + 12 = 20 bytes.
Handle FlattenDescriptor(const Descriptor& descriptor) {
  std::vector<char> flat;
  try {
    AppendValue(&flat, kFlatMagic);
    AppendValue(&flat, UInt32(descriptor.values.size()));
    for (const DescriptorValue& v : descriptor.values) {
      AppendValue(&flat, v.key);
      AppendValue(&flat, TypeOf(v.kind));
      switch (v.kind) {
        case ValueKind::Integer: AppendValue(&flat, v.integer); break;
        case ValueKind::Float: AppendValue(&flat, v.real); break;
        case ValueKind::Boolean: AppendValue(&flat, UInt8(v.boolean ? 1 : 0)); break;
        case ValueKind::Text:
          AppendValue(&flat, UInt32(v.text.size()));
          Append(&flat, v.text.data(), v.text.size());
          break;
        case ValueKind::Enumerated:
          AppendValue(&flat, v.enumType);
          AppendValue(&flat, v.enumValue);
          break;
      }
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  Handle h = NewHandle(Size(flat.size()));
  if (!h) return nullptr;
  std::memcpy(*h, flat.data(), flat.size());
  return h;
}

bool UnflattenDescriptor(Handle flat, Descriptor* descriptor) {
  if (!flat || !*flat) return false;
  Reader in(*flat, size_t(GetHandleSize(flat)));
  UInt32 magic = 0, count = 0;
  if (!in.Take(&magic) || magic != kFlatMagic || !in.Take(&count)) return false;
  // Read into a local descriptor, so that a failure part way leaves the caller's untouched.
  Descriptor read;
  try {
    // count is not used to reserve memory; if it is too large, the data runs out and Take fails.
    for (UInt32 i = 0; i < count; ++i) {
      DescriptorValue v;
      DescriptorTypeID type = 0;
      if (!in.Take(&v.key) || !in.Take(&type) || !TakePayload(&in, type, &v)) return false;
      read.values.push_back(std::move(v));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Bytes left after the last value mean that count and data disagree, so the block is refused.
  if (!in.AtEnd()) return false;
  *descriptor = std::move(read);
  return true;
}

std::string KeyText(UInt32 code) {
  std::string text(4, ' ');
  // Takes the highest byte first whatever the machine's byte order: 0x444F4761 gives "DOGa".
  for (int i = 0; i < 4; ++i) text[size_t(i)] = char((code >> (24 - 8 * i)) & 0xFF);
  return text;
}

bool ParseKey(const std::string& text, UInt32* code) {
  // Counts bytes, not characters; on failure *code is left alone.
  if (text.size() != 4) return false;
  *code = FOUR_CHAR_CODE(text.c_str());
  return true;
}

}  // namespace hostcore
