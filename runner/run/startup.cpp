#include "runner/run/startup.hpp"

#include <mutex>
#include <utility>

namespace runner {

namespace {

struct Steps {
  std::mutex mutex;
  std::vector<StartupStep> steps;
  std::vector<RunProperty> properties;
};

// steps: built on first use, so registration from other files' static
// initialisers does not depend on their order.
Steps& steps() {
  static Steps* all = new Steps;  // never destroyed: read until the process ends
  return *all;
}

}  // namespace

bool add_startup_step(StartupStep step) {
  Steps& all = steps();
  std::lock_guard<std::mutex> guard(all.mutex);
  all.steps.push_back(step);
  return true;
}

std::vector<StartupStep> startup_steps() {
  Steps& all = steps();
  std::lock_guard<std::mutex> guard(all.mutex);
  return all.steps;
}

void set_run_property(std::string name, std::string value) {
  Steps& all = steps();
  std::lock_guard<std::mutex> guard(all.mutex);
  for (RunProperty& property : all.properties) {
    if (property.name == name) {
      property.value = std::move(value);
      return;
    }
  }
  all.properties.push_back(RunProperty{std::move(name), std::move(value)});
}

std::vector<RunProperty> run_properties() {
  Steps& all = steps();
  std::lock_guard<std::mutex> guard(all.mutex);
  return all.properties;
}

}  // namespace runner
