// Libraries opened when first used, and the program's start that therefore does not load them.
#include "platform/os/loaded_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace linuxhost {
namespace {

TEST(LoadedLibrary, BindsWhatTheLibraryHasAndSaysWhyWhenItCannot) {
  struct Case {
    const char* soname;
    const char* symbol;
    bool loaded;
    bool bound;
  };
  const Case cases[] = {
      {"libc.so.6", "strlen", true, true},
      {"libc.so.6", "quorvel_no_such_function", true, false},
      {"libquorvel-no-such-library.so.1", "strlen", false, false},
  };
  for (const Case& c : cases) {
    os::LoadedLibrary library(c.soname);
    decltype(&std::strlen) length = nullptr;
    EXPECT_EQ(library.loaded(), c.loaded) << c.soname;
    EXPECT_EQ(library.bind(length, c.symbol), c.bound) << c.soname << " " << c.symbol;
    if (c.bound) {
      EXPECT_EQ(length("four"), 4u);
      EXPECT_EQ(library.error(), "");
    } else {
      EXPECT_EQ(length, nullptr);
      EXPECT_NE(library.error(), "") << c.soname << " " << c.symbol;
    }
  }
}

// What the program's start maps is what it must first resolve: the network and sound libraries
// (and the dozens behind them) wait until their threads open them, and the password needs no
// libcrypto (Nettle and getrandom(2) serve it).
TEST(LoadedLibrary, TheProgramsStartLoadsNeitherTheNetworkTheSoundNorTheCryptoLibrary) {
  FILE* listing = popen("ldd '" QUORVEL_BINARY "' 2>&1", "r");
  ASSERT_NE(listing, nullptr);
  std::string libraries;
  char line[512];
  while (std::fgets(line, sizeof line, listing)) libraries += line;
  ASSERT_EQ(pclose(listing), 0) << libraries;
  ASSERT_NE(libraries.find("libc.so.6"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("libcurl"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("libpulse"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("libcrypto"), std::string::npos) << libraries;
}

}  // namespace
}  // namespace linuxhost
