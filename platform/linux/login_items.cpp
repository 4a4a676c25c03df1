/*
 * Keeps the programs a session starts at login as files in one folder: it lists them, finds which
 * program each starts, writes this program's own and deletes them. Writing quotes the program as
 * an Exec argument and then escapes it as a string. Reading undoes those layers in reverse:
 * entryValue finds the raw text, unescapeString takes off the string escapes, and
 * desktopExecProgram the quotes and doubled percent signs. An item's id is its file name, which
 * resolve() and remove() check with plainName before joining it to the folder. No list is kept
 * between calls.
 */
#include "platform/linux/login_items.h"

#include <sys/stat.h>

#include <optional>
#include <sstream>

#include "platform/linux/folders.h"
#include "platform/linux/system_info.h"
#include "platform/os/files.h"

namespace linuxhost {

namespace {

constexpr const char* kSuffix = ".desktop";

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A string value's escapes (\s \n \t \r \\); others stay as written.
std::string unescapeString(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to pair with and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    char next = value[++i];
    switch (next) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      // Both characters stay, because an escape such as \" belongs to the quoting layer, which
      // desktopExecProgram takes off afterwards.
      default:
        out += '\\';
        out += next;
    }
  }
  return out;
}

std::string escapeString(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  // The carriage return matters for files with CRLF line ends: getline leaves it on the line, and
  // it would become part of the value.
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The "[Desktop Entry]" group's value of `key`, unlocalised.
std::optional<std::string> entryValue(const std::string& content, const std::string& key) {
  std::istringstream in(content);
  std::string line;
  bool inGroup = false;
  std::optional<std::string> found;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    if (t[0] == '[') {
      // Other groups, such as a desktop action's, can have an Exec of their own, which must not be
      // taken for the entry's.
      inGroup = t == "[Desktop Entry]";
      continue;
    }
    if (!inGroup) continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    // The first match wins. The line was split at its first '=', so "Exec=/bin/a --x=1" gives
    // "/bin/a --x=1", and a localised key such as "Name[de]" does not equal "Name".
    if (trim(t.substr(0, eq)) == key && !found) found = trim(t.substr(eq + 1));
  }
  return found;
}

// Refusing a slash keeps the joined path to an entry directly in the folder: "../x.desktop" does
// not pass.
bool plainName(const std::string& id) {
  return !id.empty() && id.find('/') == std::string::npos && id != "." && id != ".." && endsWith(id, kSuffix);
}

}  // namespace

// For example, /opt/a$b 50% becomes "/opt/a\$b 50%%" by quoting, and escapeString then doubles the
// backslash: "/opt/a\\$b 50%%".
std::string desktopExecQuote(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return escapeString(quoted);
}

// Reverses desktopExecQuote for the first argument and ignores what follows it: "/opt/a\\$b 50%%"
// -x gives /opt/a$b 50%.
std::optional<std::string> desktopExecProgram(const std::string& value) {
  std::string s = unescapeString(value);
  size_t i = s.find_first_not_of(" \t");
  if (i == std::string::npos) return std::nullopt;
  std::string arg;
  if (s[i] == '"') {
    bool closed = false;
    for (++i; i < s.size(); ++i) {
      // The character after a backslash is taken literally, so \" does not end the argument.
      if (s[i] == '\\' && i + 1 < s.size()) {
        arg += s[++i];
      } else if (s[i] == '"') {
        closed = true;
        break;
      } else {
        arg += s[i];
      }
    }
    if (!closed) return std::nullopt;
  } else {
    size_t end = s.find_first_of(" \t", i);
    arg = s.substr(i, end == std::string::npos ? std::string::npos : end - i);
  }
  std::string out;
  for (size_t k = 0; k < arg.size(); ++k) {
    out += arg[k];
    // Only a doubled percent sign shrinks to one; a field code such as %f stays as written.
    if (arg[k] == '%' && k + 1 < arg.size() && arg[k + 1] == '%') ++k;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Works byte by byte: "com.a b/c" gives "com.a_b_c.desktop", and a two-byte UTF-8 letter gives two
// underscores.
std::string autostartFileName(const std::string& bundleIdentifier) {
  std::string name = bundleIdentifier;
  for (char& c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-';
    if (!ok) c = '_';
  }
  if (name.empty()) name = "quorvel";
  return name + kSuffix;
}

// insert() compares this text byte for byte with the file, so a change here rewrites an existing
// entry at the next insert. TryExec is a plain string, not a command line, and so is escaped but
// not quoted.
std::string autostartEntryContent(const std::string& name, const std::string& executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" +
         escapeString(name.empty() ? std::string("Quorvel") : name) +
         "\n"
         "Exec=" +
         desktopExecQuote(executable) +
         "\n"
         // Once the program is removed, the session skips the entry instead of failing to start it.
         "TryExec=" +
         escapeString(executable) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::string AutostartLoginItems::folder() { return configHome() + "/autostart"; }

std::string AutostartLoginItems::executable() const {
  return executable_.empty() ? executablePath() : executable_;
}

std::optional<std::vector<os::LoginItem>> AutostartLoginItems::snapshot() {
  os::FileSystem files;
  const std::string dir = folder();
  std::vector<os::LoginItem> items;
  if (!files.isDirectory(dir)) return items;  // no folder yet: an empty list
  auto names = files.contentsOfDirectory(dir);
  // nullopt tells a folder that could not be read from one that holds no items.
  if (!names) return std::nullopt;
  for (const auto& name : *names) {
    if (plainName(name) && !files.isDirectory(dir + "/" + name)) items.push_back({name});
  }
  return items;
}

std::optional<std::string> AutostartLoginItems::resolve(const os::LoginItem& item) {
  if (!plainName(item.id)) return std::nullopt;
  auto content = os::FileSystem().contents(folder() + "/" + item.id);
  if (!content) return std::nullopt;
  if (entryValue(*content, "Hidden") == std::optional<std::string>("true")) return std::nullopt;
  auto exec = entryValue(*content, "Exec");
  if (!exec) return std::nullopt;
  auto program = desktopExecProgram(*exec);
  // desktopExecProgram never gives an empty string, so the first character exists.
  if (!program || (*program)[0] != '/') return std::nullopt;
  const std::string exe = executable();
  // The reverse of the mapping in insert(), so a caller gets back the bundle path it inserted.
  if (!exe.empty() && *program == exe && !bundle_.path.empty()) return bundle_.path;
  return program;
}

bool AutostartLoginItems::insert(const std::string& path, const std::optional<os::LoginItem>& /*after*/) {
  if (path.empty()) return false;
  // The file name below comes from the bundle whatever `path` is, so inserting a second path
  // replaces the first one's entry.
  const std::string program = path == bundle_.path ? executable() : path;
  if (program.empty()) return false;
  os::FileSystem files;
  const std::string dir = folder();
  if (!files.createDirectory(dir)) return false;
  const std::string file = dir + "/" + autostartFileName(bundle_.identifier);
  const std::string content = autostartEntryContent(bundle_.name, program);
  // Every start asks for the entry: one already as it would be written costs no write and no fsync.
  struct stat info {};
  // Only a regular file is read for the comparison; opening something like a FIFO could block.
  if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    if (std::optional<std::string> now = files.contents(file); now && *now == content) return true;
  }
  return files.writeAtomically(file, content);
}

bool AutostartLoginItems::remove(const os::LoginItem& item) {
  if (!plainName(item.id)) return false;
  return os::FileSystem().removeItem(folder() + "/" + item.id);
}

}  // namespace linuxhost
