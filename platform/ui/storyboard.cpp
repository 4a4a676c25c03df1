/*
 * Keeps scene factories in per-name registries created on first request, and runs the matching
 * factory anew for each instantiation.
 */
#include "platform/ui/storyboard.h"

namespace ui {

Storyboard& Storyboard::named(const std::string& name) {
  static std::map<std::string, std::unique_ptr<Storyboard>> registry;
  auto& slot = registry[name];
  if (!slot) slot = std::make_unique<Storyboard>(name);
  return *slot;
}

void Storyboard::registerScene(const std::string& identifier, Factory factory) {
  // An empty factory unregisters the scene, so instantiate never meets an empty std::function.
  if (factory)
    scenes_[identifier] = std::move(factory);
  else
    scenes_.erase(identifier);
}

std::shared_ptr<Responder> Storyboard::instantiate(const std::string& identifier) const {
  auto it = scenes_.find(identifier);
  if (it == scenes_.end()) return nullptr;
  return it->second();
}

}  // namespace ui
