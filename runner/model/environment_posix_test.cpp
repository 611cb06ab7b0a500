// process_env over the real environment: values as platform::get_env reads
// them, and a TERMINFO that is not valid text keeps its raw bytes.
#include "runner/model/environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace runner {
namespace {

using State = platform::EnvValue::State;

// ScopedEnv sets one variable for the scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ProcessEnv, ReadsTheProcessEnvironment) {
  ScopedEnv text("ZL_MODEL_ENV_TEXT", "caf\xC3\xA9");
  ScopedEnv bad("ZL_MODEL_ENV_BAD", "a\xFFz");
  const EnvReader env = process_env();

  const platform::EnvValue value = env("ZL_MODEL_ENV_TEXT");
  EXPECT_EQ(value.state, State::Value);
  EXPECT_EQ(value.value, "caf\xC3\xA9");
  const platform::EnvValue not_text = env("ZL_MODEL_ENV_BAD");
  EXPECT_EQ(not_text.state, State::NotText);
  EXPECT_EQ(not_text.value, "") << "only TERMINFO keeps the bytes of a value that is not text";
  EXPECT_EQ(env("ZL_MODEL_ENV_NOT_SET").state, State::Absent);
}

TEST(ProcessEnv, KeepsTheRawBytesOfATerminfoThatIsNotText) {
  ScopedEnv terminfo("TERMINFO",
                     "/opt/t\xFF"
                     "i");
  const platform::EnvValue value = process_env()("TERMINFO");
  EXPECT_EQ(value.state, State::NotText);
  EXPECT_FALSE(value.present());
  EXPECT_EQ(value.value,
            "/opt/t\xFF"
            "i");
}

}  // namespace
}  // namespace runner
