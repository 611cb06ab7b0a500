// Startup steps: settings of the program that uses the runner (not the
// runner's own options) that must be read and checked once before any check
// runs. A program registers its steps while it starts (from the initialiser
// of a namespace-scope constant); the driver calls them in run mode, after
// the command line was accepted, and ends the run with "error: " and the
// step's message, status 101, when one of them refuses.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runner/model/environment.hpp"

namespace runner {

// StartupStep: returns nothing when its settings are usable, else the
// message of the error line.
using StartupStep = std::optional<std::string> (*)(const EnvReader& env);

// add_startup_step registers `step`; returns true, so that its result can
// initialise a constant.
bool add_startup_step(StartupStep step);

// startup_steps: the registered steps in registration order.
std::vector<StartupStep> startup_steps();

// RunProperty: a name and value that says what a run tested, listed in the
// JUnit file for CI readers (the program's own, such as the tool its checks
// drive).
struct RunProperty {
  std::string name;
  std::string value;
};

// set_run_property gives `name` its value; a later value replaces an earlier
// one. A startup step sets the properties that its settings decide.
void set_run_property(std::string name, std::string value);

// run_properties: the properties set so far, in the order they were first
// set.
std::vector<RunProperty> run_properties();

}  // namespace runner
