#pragma once
// The font configuration read ahead, on a thread of its own, while the program starts: fontconfig
// parses its configuration files and reads its caches the first time anyone asks, which would
// otherwise fall on the first window's text, on the main thread.
//
// Promises:
//  - readFontConfigurationAhead() returns at once; the configuration it reads is the process's
//    one, which Qt's font database then takes as it is. Should Qt ask first, fontconfig reads it
//    there as it would have anyway: nothing waits for the thread.
//  - Call it once, when the program is going to show windows.
namespace desktop {

void readFontConfigurationAhead();

}  // namespace desktop
