#pragma once
// Storyboards: a registry, per name, from scene identifier to a factory. Each instantiation
// makes a new controller; a missing scene, or one whose controller is not of the asked class,
// gives nullptr.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/responder.h"

namespace ui {

class Storyboard {
 public:
  using Factory = std::function<std::shared_ptr<Responder>()>;

  // One registry per name, for the life of the process.
  static Storyboard& named(const std::string& name);

  const std::string& name() const { return name_; }
  // Registers (or replaces) a scene.
  void registerScene(const std::string& identifier, Factory factory);
  bool hasScene(const std::string& identifier) const { return scenes_.count(identifier) != 0; }
  void removeAllScenes() { scenes_.clear(); }

  // A new controller of the scene, or nullptr.
  std::shared_ptr<Responder> instantiate(const std::string& identifier) const;
  template <class T>
  std::shared_ptr<T> instantiateController(const std::string& identifier) const {
    return std::dynamic_pointer_cast<T>(instantiate(identifier));
  }

  explicit Storyboard(std::string name) : name_(std::move(name)) {}

 private:
  std::string name_;
  std::map<std::string, Factory> scenes_;
};

}  // namespace ui
