// The host's script files: a descriptor as JSON that people can read and
// write by hand.
//
//   {
//     "values": [
//       {"key": "DOGa", "type": "float", "value": 1.5},
//       {"key": "cnt ", "type": "integer", "value": -3},
//       {"key": "flag", "type": "boolean", "value": true},
//       {"key": "Pth ", "type": "text", "value": "/home/me/record.txt"},
//       {"key": "unCd", "type": "enumerated", "enumType": "UniT", "value": 6}
//     ]
//   }
//
// Keys and enumeration types are four characters. Floats are JSON numbers, or
// "nan", "inf", "-inf". Integers are -2147483648..2147483647; an enumerated
// value is 0..4294967295 or four characters. Texts are UTF-8 in the file and
// Mac OS Roman for the plug-in. Members other than these are ignored.
#pragma once
#include "host/core/descriptor.h"

#include <cstddef>
#include <string>

namespace hostcore {

// The most a script file may hold: a few values take a few hundred bytes,
// and a parsed document takes many times its text.
constexpr size_t kMaxScriptBytes = size_t(1) << 20;

std::string DescriptorToJson(const Descriptor& descriptor);
// False with a one-line reason when the text is not such a file.
bool DescriptorFromJson(const std::string& json, Descriptor* descriptor, std::string* why);

}  // namespace hostcore
