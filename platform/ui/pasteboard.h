#pragma once
// The text that copy, cut and paste pass between the program's fields, held in the model so the
// simulated machine pastes as the desktop does; the presenter puts a desktop paste here first.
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
