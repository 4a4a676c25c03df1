#pragma once
#include <optional>
#include <string>

namespace ui {

// The general pasteboard's text, process-wide (copy and paste between fields).
class Pasteboard {
 public:
  static Pasteboard& general();
  const std::optional<std::string>& string() const { return text_; }
  void setString(std::string s) { text_ = std::move(s); }
  void clearContents() { text_.reset(); }

 private:
  std::optional<std::string> text_;
};

}  // namespace ui
