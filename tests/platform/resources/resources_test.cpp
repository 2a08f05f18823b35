// The Resource Manager over compiled tables and modules, and the module's
// own resources as the dialogs rely on them.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/memory.h"
#include "platform/module_description.h"
#include "platform/resources.h"

namespace {

const ResType kDLOG = FOUR_CHAR_CODE("DLOG");
const ResType kDITL = FOUR_CHAR_CODE("DITL");

struct ItemInfo {
  int kind;  // with 128 for disabled
  Rect rect;
  std::string text;
};

// Decodes an item list in which the stored count is one less than the number of items, so -1 means
// none. Each item has 4 bytes that are skipped, an 8-byte rectangle, a kind byte, a length byte
// and the text.
std::vector<ItemInfo> ParseItems(Handle ditl) {
  std::vector<ItemInfo> items;
  const char* p = *ditl;
  SInt16 count;
  std::memcpy(&count, p, 2);
  size_t at = 2;
  for (int i = 0; i <= count; ++i) {
    ItemInfo item;
    std::memcpy(&item.rect, p + at + 4, 8);
    // Read as unsigned, so the disabled flag gives 128 or more and not a negative kind.
    item.kind = UInt8(p[at + 12]);
    UInt8 length = UInt8(p[at + 13]);
    item.text.assign(p + at + 14, length);
    // Text is padded to an even length: "100%" takes 14 + 4 = 18 bytes, and a text of three
    // characters also takes 14 + 3 + 1 = 18.
    at += 14 + length + (length & 1);
    items.push_back(item);
  }
  // Ending exactly at the handle's size shows that the items were read with the right layout; a
  // wrong step would end elsewhere.
  EXPECT_EQ(at, size_t(GetHandleSize(ditl)));
  return items;
}

class ResourcesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (SInt16 f : opened_) CloseResFile(f);
  }
  // The opened file becomes the current one, where Get1Resource looks, and is noted for closing in
  // TearDown.
  SInt16 Open(const char* path) {
    SInt16 f = PlatformOpenResFile(path);
    EXPECT_NE(f, kResFileNotOpened) << path << " error " << ResError();
    opened_.push_back(f);
    return f;
  }
  // TearDown closes each of these, so a test that closes a file itself must take it out first.
  std::vector<SInt16> opened_;
};

TEST_F(ResourcesTest, PreviewTemplateHasTheItemKindsTheDialogNeeds) {
  Open(DOG_MODULE_RSRC);
  Handle dlog = Get1Resource(kDLOG, 9998);
  ASSERT_NE(dlog, nullptr);
  DialogTemplate t;
  // Copies no more than the resource holds, in case it is shorter than the struct.
  std::memcpy(&t, *dlog, std::min(sizeof t, size_t(GetHandleSize(dlog))));
  EXPECT_EQ(t.itemsID, 9998);
  EXPECT_EQ(t.procID, 5);
  Handle ditl = Get1Resource(kDITL, t.itemsID);
  ASSERT_NE(ditl, nullptr);
  std::vector<ItemInfo> items = ParseItems(ditl);
  ASSERT_GE(items.size(), 24u);  // further items (labels) may follow
  // Dialog items are numbered from 1, the vector from 0.
  auto kind = [&](int n) { return items[size_t(n - 1)].kind; };
  auto width = [&](int n) { return items[size_t(n - 1)].rect.right - items[size_t(n - 1)].rect.left; };
  auto height = [&](int n) { return items[size_t(n - 1)].rect.bottom - items[size_t(n - 1)].rect.top; };
  EXPECT_EQ(kind(1), ctrlItem + btnCtrl);
  EXPECT_EQ(items[0].text, "OK");
  EXPECT_EQ(kind(2), ctrlItem + btnCtrl);
  // Masking with 127 drops the disabled flag. Where a kind is compared without the mask, the item
  // must be enabled too.
  EXPECT_EQ(kind(3) & 127, userItem);
  EXPECT_GE(width(3), 320);
  EXPECT_GE(height(3), 320);
  EXPECT_GT(width(4), height(4));
  EXPECT_GT(height(5), width(5));
  EXPECT_EQ(kind(8), statText);
  EXPECT_EQ(items[7].text, "100%");
  EXPECT_EQ(kind(9), ctrlItem + chkCtrl);
  for (int n : {6, 7, 13, 14, 18, 19, 23, 24}) EXPECT_EQ(kind(n) & itemDisable, 0) << n;
  for (int n : {11, 16, 21}) EXPECT_EQ(kind(n), editText) << n;
  for (int n : {10, 15, 20}) EXPECT_GE(width(n), 77) << n;  // G's bar then steps by 10
}

TEST_F(ResourcesTest, AlertVersionKeyTableAndDescription) {
  Open(DOG_MODULE_RSRC);
  Handle ditl = Get1Resource(kDITL, 16000);
  ASSERT_NE(ditl, nullptr);
  std::vector<ItemInfo> items = ParseItems(ditl);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].kind, ctrlItem + btnCtrl);
  EXPECT_EQ(items[1].kind & 127, statText);

  Handle vers = Get1Resource(FOUR_CHAR_CODE("vers"), 2);
  ASSERT_NE(vers, nullptr);
  UInt16 first;
  std::memcpy(&first, *vers, 2);
  EXPECT_NE(first, 0x0700);

  Handle keys = Get1Resource(FOUR_CHAR_CODE("TEXT"), 9999);
  ASSERT_NE(keys, nullptr);
  // The table is made of 64-byte rows, and the last byte of the first one is a carriage return.
  ASSERT_EQ(GetHandleSize(keys) % 64, 0);
  EXPECT_EQ((*keys)[63], '\r');

  PlatformModuleDescription d;
  ASSERT_EQ(PlatformReadModuleDescription(DOG_MODULE_RSRC, &d), noErr);
  // The name is a Pascal string: its length is in byte 0 and the characters follow from byte 1.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d.name + 1), d.name[0]), "Difference of Gaussians");
  EXPECT_EQ(d.depthCount, 2);
  ASSERT_EQ(d.keyCount, 3);
  // The range each key must declare. The default only has to lie within it, so it can be changed
  // without touching this test.
  struct Expect {
    const char* key;
    double lo, hi;
  } expected[] = {{"DOGa", 0, 4}, {"DOGb", 0, 10}, {"DOGc", 0, 200}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(d.keys[i].key, FOUR_CHAR_CODE(expected[i].key));
    EXPECT_EQ(d.keys[i].type, FOUR_CHAR_CODE("doub"));
    EXPECT_EQ(d.keys[i].minValue, expected[i].lo);
    EXPECT_EQ(d.keys[i].maxValue, expected[i].hi);
    EXPECT_GE(d.keys[i].defaultValue, expected[i].lo);
    EXPECT_LE(d.keys[i].defaultValue, expected[i].hi);
  }
  // Reading the description leaves the current file as it was.
  EXPECT_EQ(CurResFile(), opened_.back());
}

// Looks up the same dialog in the module and in the separate table and compares the bytes. The
// first handle has to stay valid while the second file is opened on top.
TEST_F(ResourcesTest, ModuleCarriesTheTableInItsFile) {
  SInt16 module = Open(DOG_EMBED_PROBE);
  EXPECT_EQ(CurResFile(), module);
  Handle dlog = Get1Resource(kDLOG, 16000);
  ASSERT_NE(dlog, nullptr);
  SInt16 table = Open(DOG_MODULE_RSRC);
  EXPECT_EQ(CurResFile(), table);
  Handle same = Get1Resource(kDLOG, 16000);
  ASSERT_NE(same, nullptr);
  ASSERT_EQ(GetHandleSize(dlog), GetHandleSize(same));
  EXPECT_EQ(std::memcmp(*dlog, *same, size_t(GetHandleSize(dlog))), 0);
}

TEST_F(ResourcesTest, OneLevelLookupAndTheChain) {
  // Opening order sets the chain: the file opened last is searched first, and lookups go on to
  // those opened before it.
  SInt16 lower = Open(DOG_MODEL_TEST_RSRC);
  SInt16 upper = Open(DOG_MODULE_RSRC);
  ASSERT_EQ(CurResFile(), upper);
  // Get1Resource searches the current file only, so a dialog that exists just in the lower file is
  // not found.
  EXPECT_EQ(Get1Resource(kDLOG, 700), nullptr);
  EXPECT_EQ(ResError(), resNotFound);
  EXPECT_NE(GetResource(kDLOG, 700), nullptr);  // found below the current file
  EXPECT_EQ(ResError(), noErr);

  UseResFile(lower);
  EXPECT_EQ(GetResource(kDLOG, 9998), nullptr);  // files above the current one are not searched
  EXPECT_NE(Get1Resource(kDLOG, 700), nullptr);

  UseResFile(upper);
  CloseResFile(upper);
  // Already closed above, so TearDown must not close it a second time.
  opened_.pop_back();
  // Closing the current file makes the one below it current.
  EXPECT_EQ(CurResFile(), lower);
}

TEST_F(ResourcesTest, LoadedResourceKeepsItsChangesUntilReleased) {
  Open(DOG_MODULE_RSRC);
  Handle first = GetResource(kDLOG, 16000);
  ASSERT_NE(first, nullptr);
  DialogTHndl t = reinterpret_cast<DialogTHndl>(first);
  // Kept to show later that the change was made in memory only.
  SInt16 original = (**t).procID;
  (**t).procID = 1234;
  Handle again = GetResource(kDLOG, 16000);
  // A loaded resource is not read again: the same handle comes back, with the changed field in it.
  EXPECT_EQ(again, first);
  EXPECT_EQ((**reinterpret_cast<DialogTHndl>(again)).procID, 1234);
  ReleaseResource(first);
  // After the release the resource is loaded afresh from the table, so the changed value is gone.
  Handle fresh = GetResource(kDLOG, 16000);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ((**reinterpret_cast<DialogTHndl>(fresh)).procID, original);
}

// A 64-bit little-endian ELF header whose three section headers would start
// at `offset`.
std::string ElfHeaderWithSectionsAt(uint64_t offset) {
  // Zeroed first, so the fields not set below have known values. Only the header is returned; no
  // section headers follow it, whatever the offset claims.
  Elf64_Ehdr eh{};
  std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
  eh.e_ident[EI_CLASS] = ELFCLASS64;
  eh.e_ident[EI_DATA] = ELFDATA2LSB;
  eh.e_shoff = offset;
  eh.e_shentsize = sizeof(Elf64_Shdr);
  eh.e_shnum = 3;
  eh.e_shstrndx = 1;
  return std::string(reinterpret_cast<const char*>(&eh), sizeof eh);
}

TEST_F(ResourcesTest, DamagedOrMissingFilesAreRefused) {
  std::string dir = DOG_TEST_TMP;
  std::ifstream in(DOG_MODULE_RSRC, std::ios::binary);
  // The extra parentheses around the first argument keep the line from being parsed as a function
  // declaration.
  std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each file is broken at a different stage: cut in half, ended after 12 bytes, no table at all,
  // an ELF magic followed by zeros, and section headers claimed at 1 TiB in a file of one header.
  // All must give mapReadErr.
  struct Case {
    const char* name;
    std::string bytes;
    OSErr expected;
  } cases[] = {
      {"truncated.rsrc", table.substr(0, table.size() / 2), mapReadErr},
      {"header-only.rsrc", table.substr(0, 12), mapReadErr},
      {"not-a-table.rsrc", "plain text, no resources here", mapReadErr},
      {"elf-without-section.so", std::string("\x7f" "ELF", 4) + std::string(60, '\0'), mapReadErr},
      {"elf-sections-past-end.so", ElfHeaderWithSectionsAt(uint64_t(1) << 40), mapReadErr},
  };
  for (const Case& c : cases) {
    std::string path = dir + "/" + c.name;
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // it is opened below.
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(PlatformOpenResFile(path.c_str()), kResFileNotOpened) << c.name;
    EXPECT_EQ(ResError(), c.expected) << c.name;
  }
  // A missing file is told apart from a damaged one by fnfErr.
  EXPECT_EQ(PlatformOpenResFile((dir + "/no-such-file").c_str()), kResFileNotOpened);
  EXPECT_EQ(ResError(), fnfErr);
}

}  // namespace
