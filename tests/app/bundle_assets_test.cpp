// The bundle's images and sounds: every one the program names is there, under its exact name,
// and is the kind of file its extension says.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/shared/state.h"
#include "platform/os/host.h"

namespace app {
namespace {

// The file's first `n` bytes ("" when it cannot be read).
std::string head(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(n, '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(n))) return {};
  return bytes;
}

os::Bundle resources() {
  os::Bundle b;
  b.resourcesPath = QUORVEL_RESOURCES_DIR;
  return b;
}

const std::string kPng("\x89PNG\r\n\x1a\n", 8);

TEST(BundleAssets, EveryNamedImageAndSoundIsThereWithItsKindsMagicBytes) {
  struct Asset {
    std::string name, type;
  };
  std::vector<Asset> assets = {
      {"clock22", "png"},
      {"icon 130", "png"},
      {"Waking up _ SMall", "png"},
      {"Smile _Small", "png"},
      {"Crying_small", "gif"},
      {"Yawn_small", "gif"},
      {"afterMorningRoutine", "wav"},
      {"everyActivity", "wav"},
  };
  for (const std::string& gif : ProgramState{}.newGifsNamesArray) assets.push_back({gif, "gif"});
  ASSERT_EQ(assets.size(), 13u);

  const os::Bundle bundle = resources();
  for (const Asset& a : assets) {
    SCOPED_TRACE(a.name + "." + a.type);
    auto path = bundle.pathForResource(a.name, a.type);
    ASSERT_TRUE(path);
    if (a.type == "png") {
      EXPECT_EQ(head(*path, 8), kPng);
    } else if (a.type == "gif") {
      EXPECT_EQ(head(*path, 6), "GIF89a");
    } else {
      std::string h = head(*path, 12);
      ASSERT_EQ(h.size(), 12u);
      EXPECT_EQ(h.substr(0, 4), "RIFF");
      EXPECT_EQ(h.substr(8, 4), "WAVE");
    }
  }
}

// The PNG header's width and height (big-endian, after the signature and the IHDR chunk's head).
std::pair<uint32_t, uint32_t> pngSize(const std::string& path) {
  std::string h = head(path, 24);
  if (h.size() != 24 || h.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto be = [&](size_t at) {
    return (uint32_t{static_cast<unsigned char>(h[at])} << 24) |
           (uint32_t{static_cast<unsigned char>(h[at + 1])} << 16) |
           (uint32_t{static_cast<unsigned char>(h[at + 2])} << 8) |
           uint32_t{static_cast<unsigned char>(h[at + 3])};
  };
  return {be(16), be(20)};
}

TEST(BundleAssets, TheIconsHaveTheirSizesAndAnAlphaChannel) {
  struct Icon {
    std::string name;
    uint32_t side;
  };
  const os::Bundle bundle = resources();
  for (const Icon& icon : {Icon{"clock22", 22}, Icon{"icon 130", 130}}) {
    SCOPED_TRACE(icon.name);
    auto path = bundle.pathForResource(icon.name, "png");
    ASSERT_TRUE(path);
    EXPECT_EQ(pngSize(*path), std::make_pair(icon.side, icon.side));
    std::string h = head(*path, 26);
    ASSERT_EQ(h.size(), 26u);
    EXPECT_EQ(h[25], 6) << "colour type RGBA";
  }
}

}  // namespace
}  // namespace app
