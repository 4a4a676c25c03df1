#pragma once
// Login items as XDG autostart entries: the items are the "*.desktop" files of
// "<XDG config>/autostart", in file-name order (the folder has no other order, so insert()'s
// position is not kept). An item resolves to the program its Exec line starts, when that is an
// absolute path; an entry that is hidden, unreadable or starts a program by bare name does not
// resolve. This program's bundle is started through its executable: an entry starting the
// executable resolves to the bundle path, and inserting the bundle path writes
// "<bundle id>.desktop" (replacing an older one) whose Exec is the executable as one quoted
// argument. Nothing is run through a shell.
#include <optional>
#include <string>
#include <vector>

#include "platform/os/host.h"

namespace linuxhost {

// One Exec argument, quoted after the Desktop Entry rules ('"', '`', '$', '\' escaped, '%'
// doubled), then escaped as a string value (so a literal '\' becomes four).
std::string desktopExecQuote(const std::string& argument);
// The program (first argument) of an Exec value as it stands in the file; nullopt when there is
// none or its quoting is broken.
std::optional<std::string> desktopExecProgram(const std::string& value);
// "<bundle id>.desktop"; characters outside [A-Za-z0-9._-] become '_', an empty id "quorvel".
std::string autostartFileName(const std::string& bundleIdentifier);
std::string autostartEntryContent(const std::string& name, const std::string& executable);

class AutostartLoginItems : public os::LoginItems {
 public:
  // `executable` empty: this process's own.
  explicit AutostartLoginItems(const os::Bundle& bundle, std::string executable = {})
      : bundle_(bundle), executable_(std::move(executable)) {}

  std::optional<std::vector<os::LoginItem>> snapshot() override;
  std::optional<std::string> resolve(const os::LoginItem& item) override;
  bool insert(const std::string& path, const std::optional<os::LoginItem>& after) override;
  bool remove(const os::LoginItem& item) override;
  // An autostart entry would outlive the removed package: uninstalling removes it.
  bool keptOnUninstall() const override { return false; }

  // "<XDG config>/autostart", read afresh.
  static std::string folder();

 private:
  std::string executable() const;
  const os::Bundle& bundle_;
  std::string executable_;
};

}  // namespace linuxhost
