// The terminal database: where the description of the terminal named by TERM
// is looked for, and how it is loaded. The environment is read through an
// EnvReader so that tests can supply their own settings.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.hpp"
#include "runner/model/environment.hpp"
#include "runner/term/description.hpp"

namespace runner {

// terminfo_directories: the directories searched, in order: TERMINFO; then
// the ":"-separated parts of TERMINFO_DIRS (an empty part stands for
// /usr/share/terminfo), or without it $HOME/.terminfo, /etc/terminfo,
// /lib/terminfo, /usr/share/terminfo and /boot/system/data/terminfo.
std::vector<std::string> terminfo_directories(const EnvReader& env);

// find_description_file: the first existing D/F/N or D/H/N over the existing
// directories D, where F is the first character of `name` and H its code
// point in lowercase hexadecimal. An empty name finds nothing. A name that
// does not start with a well-formed UTF-8 character (TERM never is one: it is
// read as text) takes the bytes of its ill-formed start as F and "fffd" as H.
std::optional<std::string> find_description_file(std::string_view name, const EnvReader& env);

// load_description: the description for TERM. Absent when TERM is absent or
// not text; when no file is found or it cannot be read, the built-in
// description if MSYSCON is exactly "mintty.exe", else absent.
std::optional<TerminalDescription> load_description(const EnvReader& env);

}  // namespace runner
