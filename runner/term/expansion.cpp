/*
 * Expands a capability string in one pass with a small stack machine. Expander::run copies plain
 * bytes to the output and hands the character after each "%" to step, which pushes, pops, appends
 * text or moves the cursor. Conditionals are not parsed into a tree: "%t" and "%e" call
 * skip_branch to jump over the part that does not apply. A step returns an error or nothing, and
 * the first error discards the output gathered so far. The cursor, stack, parameters and variables
 * live in one Expander made for each call, so expansions share no state.
 */
#include "runner/term/expansion.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "text/ascii.hpp"
#include "text/utf8.hpp"

namespace runner {

namespace {

constexpr std::uint32_t kMaxWidth = 65535;

using Expansion = platform::Result<std::string, ExpansionError>;
using Code = ExpansionErrorCode;

// The messages, in the order of ExpansionErrorCode.
constexpr std::string_view kErrorTexts[] = {
    "stack is empty",
    "non-number on stack with %s",
    "a non-str was used with %l",
    "bad param number",
    "bad variable name in %P",
    "bad variable name in %g",
    "malformed character constant",
    "bad int constant",
    "int constant too large",
    "format width overflow",
    "format precision overflow",
    "invalid format specifier",
    "unrecognized format option",
};
// These two checks work together: a code added before the last one breaks the second until the
// count is raised, and then the first until a message is added. They do not notice messages in the
// wrong order.
static_assert(std::size(kErrorTexts) == kExpansionErrorCodeCount);
static_assert(static_cast<std::size_t>(Code::UnrecognizedOption) + 1 == kExpansionErrorCodeCount);

// Wrapping arithmetic on 32-bit values, done in unsigned arithmetic so that
// overflow is defined.
std::int32_t wrap(std::uint32_t v) {
  // The conversion is modulo 2^32, so 0x80000000 becomes the smallest 32-bit integer.
  return static_cast<std::int32_t>(v);
}
std::uint32_t bits(std::int32_t v) {
  return static_cast<std::uint32_t>(v);
}

// The quotient is cut towards zero, so -7 / 2 gives -3.
std::int32_t divide(std::int32_t a, std::int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return wrap(0u - bits(a));  // also INT_MIN / -1, which wraps to INT_MIN
  return a / b;
}

// A divisor of -1 leaves no remainder, and handling it here avoids INT_MIN % -1, which is
// undefined in C++. The sign follows the dividend: -7 % 2 gives -1.
std::int32_t remainder(std::int32_t a, std::int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}

// A width of 0 means no padding. The precision is optional because an explicit 0 differs from
// none: it prints the value 0 as no digits and turns zero filling off.
struct FormatSpec {
  bool left = false;       // "-"
  bool plus = false;       // "+"
  bool space = false;      // " "
  bool alternate = false;  // "#"
  bool zero = false;       // leading "0" of the width
  std::uint32_t width = 0;
  std::optional<std::uint32_t> precision;
};

// Digits come out lowest first and are inserted at the front. The loop body runs at least once, so
// 0 gives "0" and not an empty string.
std::string to_base(std::uint64_t value, unsigned base, bool upper) {
  std::string out;
  do {
    out.insert(out.begin(), text::hex_digit(static_cast<unsigned>(value % base), upper));
    value /= base;
  } while (value != 0);
  return out;
}

// format_number formats `value` like printf with the conversion d, o, x or X.
std::string format_number(std::int32_t value, const FormatSpec& spec, char conversion) {
  // The sign is one character (or none) and the prefix a literal view: GCC 12
  // reports a false -Wrestrict on small std::string assignments at -O2.
  char sign = 0;
  std::string_view prefix;
  std::string digits;
  const bool is_zero = value == 0;
  if (conversion == 'd') {
    // Widening first lets the smallest 32-bit value be negated, to 2147483648, without overflow.
    const std::int64_t wide = value;
    digits = to_base(static_cast<std::uint64_t>(wide < 0 ? -wide : wide), 10, false);
    if (wide < 0) {
      sign = '-';
    } else if (spec.plus) {
      sign = '+';
    } else if (spec.space) {
      sign = ' ';
    }
  } else {
    const unsigned base = conversion == 'o' ? 8 : 16;
    // Octal and hexadecimal show the bit pattern without a sign, so -1 in hexadecimal is
    // "ffffffff".
    digits = to_base(bits(value), base, conversion == 'X');
  }
  if (spec.precision) {
    // The precision is a minimum number of digits: 7 with ".3" becomes "007". It is applied before
    // "#", whose octal rule depends on the resulting first digit.
    if (*spec.precision == 0 && is_zero) digits.clear();
    if (digits.size() < *spec.precision) digits.insert(0, *spec.precision - digits.size(), '0');
  }
  if (spec.alternate) {
    // A zero is added only when the digits do not already start with one: 8 becomes "010", 0 stays
    // "0", and digits emptied by a precision of 0 become "0".
    if (conversion == 'o' && (digits.empty() || digits[0] != '0')) digits.insert(0, 1, '0');
    if ((conversion == 'x' || conversion == 'X') && !is_zero) {
      prefix = conversion == 'x' ? "0x" : "0X";
    }
  }
  const std::size_t length = (sign != 0 ? 1 : 0) + prefix.size() + digits.size();
  // The comparison keeps the unsigned subtraction from wrapping when the text is already wider
  // than the field.
  const std::size_t fill = spec.width > length ? spec.width - length : 0;
  std::string out;
  out.reserve(length + fill);
  // "-" and a precision each override the "0" flag. At most one of the three appends of fill below
  // takes effect, and zeros go after the sign and prefix: 255 with "#07x" has length 4 and fill 3,
  // giving "0x000ff".
  const bool zero_fill = !spec.left && spec.zero && !spec.precision;
  if (!spec.left && !zero_fill) out.append(fill, ' ');
  if (sign != 0) out.push_back(sign);
  out.append(prefix);
  if (zero_fill) out.append(fill, '0');
  out.append(digits);
  if (spec.left) out.append(fill, ' ');
  return out;
}

// describe_option: the character after "%" for the "unrecognized format
// option" message: the whole UTF-8 character when the bytes form one, else
// U+FFFD.
std::string describe_option(std::string_view rest) {
  const text::Decoded decoded = text::decode_one(rest);
  if (decoded.valid) return std::string(rest.substr(0, decoded.length));
  return "\xEF\xBF\xBD";
}

// Good for one run only, since run moves the output away and leaves the cursor advanced.
class Expander {
 public:
  Expander(std::string_view capability, std::span<const std::int32_t> params) : cap_(capability) {
    // The smaller of the two sizes bounds the copy. Parameters that are not given keep the 0 from
    // the member's initializer.
    std::copy_n(params.begin(), std::min(params.size(), params_.size()), params_.begin());
  }

  Expansion run() {
    while (pos_ < cap_.size()) {
      const char c = cap_[pos_++];
      if (c != '%') {
        out_ += c;
        continue;
      }
      // A lone "%" at the very end is dropped and the text before it is still a success.
      if (at_end()) break;
      const char op = cap_[pos_++];
      Error error = step(op);
      if (error) return platform::err(std::move(*error));
      if (stopped_) break;
    }
    return std::move(out_);
  }

 private:
  using Error = std::optional<ExpansionError>;

  static Error fail(Code code) { return ExpansionError{code, {}}; }

  bool at_end() const { return pos_ >= cap_.size(); }

  // stop: the string ended inside a "%" sequence; the sequence is dropped.
  Error stop() {
    // No error is returned, so the caller gets the output gathered so far as a normal result.
    // Callers come here with the cursor at the end of the string.
    stopped_ = true;
    return std::nullopt;
  }

  // On an empty stack the target is left unchanged, and the callers turn false into StackEmpty.
  bool pop(std::int32_t& value) {
    if (stack_.empty()) return false;
    value = stack_.back();
    stack_.pop_back();
    return true;
  }

  // The cursor is already past `op` on entry. Operations with an argument, such as "%p1", read it
  // from there and advance the cursor themselves.
  Error step(char op) {
    std::int32_t a = 0;
    std::int32_t b = 0;
    switch (op) {
      case '%':
        out_ += '%';
        return std::nullopt;
      case 'c':
        if (!pop(a)) return fail(Code::StackEmpty);
        // A NUL would end the string on the terminal side; 0x80 stands for it.
        out_ += a == 0 ? '\x80' : static_cast<char>(bits(a) & 0xFF);
        return std::nullopt;
      case 's':
        // Popping first decides which error is reported: an empty stack gives StackEmpty,
        // otherwise the conversion itself is refused.
        if (!pop(a)) return fail(Code::StackEmpty);
        return fail(Code::StringWithS);
      case 'l':
        if (!pop(a)) return fail(Code::StackEmpty);
        return fail(Code::StringWithL);
      case 'd':
      case 'o':
      case 'x':
      case 'X':
        if (!pop(a)) return fail(Code::StackEmpty);
        out_ += format_number(a, FormatSpec{}, op);
        return std::nullopt;
      case 'p': {
        if (at_end()) return stop();
        const char digit = cap_[pos_++];
        if (digit < '1' || digit > '9') return fail(Code::BadParamNumber);
        stack_.push_back(params_[static_cast<std::size_t>(digit - '1')]);
        return std::nullopt;
      }
      case 'P':
      case 'g':
        return variable(op);
      case '\'': {
        // The bound is tested before the closing quote is read. The byte between the quotes may be
        // anything, even a quote, and is pushed as 0 to 255, so "%'A'" pushes 65.
        if (pos_ + 1 >= cap_.size() || cap_[pos_ + 1] != '\'') {
          return fail(Code::MalformedCharConstant);
        }
        stack_.push_back(static_cast<unsigned char>(cap_[pos_]));
        pos_ += 2;
        return std::nullopt;
      }
      case '{':
        return int_constant();
      case 'i':
        // The stored parameters change, so a later "%p1" sees the new value while one pushed
        // earlier does not.
        params_[0] = wrap(bits(params_[0]) + 1);
        params_[1] = wrap(bits(params_[1]) + 1);
        return std::nullopt;
      case '!':
      case '~':
        if (!pop(a)) return fail(Code::StackEmpty);
        stack_.push_back(op == '!' ? (a == 0 ? 1 : 0) : wrap(~bits(a)));
        return std::nullopt;
      case '+':
      case '-':
      case '*':
      case '/':
      case 'm':
      case '&':
      case '|':
      case '^':
      case '=':
      case '>':
      case '<':
      case 'A':
      case 'O':
        // The right operand was pushed last and is popped first: in "%p1%p2%-" b is the second
        // parameter and a the first.
        if (!pop(b) || !pop(a)) return fail(Code::StackEmpty);
        stack_.push_back(binary(op, a, b));
        return std::nullopt;
      // Running into these does nothing. They matter to skip_branch, which uses them to find where
      // a conditional ends.
      case '?':
      case ';':
        return std::nullopt;
      case 't':
        if (!pop(a)) return fail(Code::StackEmpty);
        // With 12 in "%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m" the comparison leaves 0, so the cursor
        // jumps past "%e" and the output is "94m".
        if (a == 0) skip_branch(true);
        return std::nullopt;
      case 'e':
        // Reached at the end of a taken branch: the rest up to "%;" is not.
        skip_branch(false);
        return std::nullopt;
      case ':':
      case '#':
      case ' ':
      case '.':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        // Puts the character back, because it is part of the format: in "%5d" the 5 is the width.
        // "-" and "+" were taken as arithmetic above, so as flags they need a ":" first.
        --pos_;
        return formatted();
      default:
        return ExpansionError{Code::UnrecognizedOption, describe_option(cap_.substr(pos_ - 1))};
    }
  }

  // step passes only the operators it lists, which is why the default can stand for 'O'.
  // Comparisons and logic give 1 or 0.
  static std::int32_t binary(char op, std::int32_t a, std::int32_t b) {
    switch (op) {
      case '+':
        return wrap(bits(a) + bits(b));
      case '-':
        return wrap(bits(a) - bits(b));
      case '*':
        return wrap(bits(a) * bits(b));
      case '/':
        return divide(a, b);
      case 'm':
        return remainder(a, b);
      case '&':
        return a & b;
      case '|':
        return a | b;
      case '^':
        return a ^ b;
      case '=':
        return a == b ? 1 : 0;
      case '>':
        return a > b ? 1 : 0;
      case '<':
        return a < b ? 1 : 0;
      case 'A':
        return a != 0 && b != 0 ? 1 : 0;
      default:
        return a != 0 || b != 0 ? 1 : 0;  // 'O'
    }
  }

  Error variable(char op) {
    if (at_end()) return stop();
    const char name = cap_[pos_++];
    std::int32_t* slot = nullptr;
    if (name >= 'a' && name <= 'z') {
      slot = &dynamic_[static_cast<std::size_t>(name - 'a')];
    } else if (name >= 'A' && name <= 'Z') {
      slot = &static_[static_cast<std::size_t>(name - 'A')];
    } else {
      return fail(op == 'P' ? Code::BadVariableNameSet : Code::BadVariableNameGet);
    }
    if (op == 'g') {
      stack_.push_back(*slot);
      return std::nullopt;
    }
    // The value goes straight into the variable, which keeps its old value if the stack is empty.
    if (!pop(*slot)) return fail(Code::StackEmpty);
    return std::nullopt;
  }

  Error int_constant() {
    std::int64_t value = 0;
    while (!at_end()) {
      const char c = cap_[pos_++];
      if (c == '}') {
        stack_.push_back(static_cast<std::int32_t>(value));
        return std::nullopt;
      }
      if (c < '0' || c > '9') return fail(Code::BadIntConstant);
      // The limit is tested after each digit, so the value is at most 2147483647 before the next
      // multiplication and the 64-bit sum cannot overflow. "%{}" has no digits and pushes 0.
      value = value * 10 + (c - '0');
      if (value > std::numeric_limits<std::int32_t>::max()) return fail(Code::IntConstantTooLarge);
    }
    return stop();
  }

  // read_count reads decimal digits at the cursor into `value`; false when
  // the number exceeds the width limit.
  bool read_count(std::uint32_t& value) {
    value = 0;
    while (!at_end() && cap_[pos_] >= '0' && cap_[pos_] <= '9') {
      // With the value held to 65535 after each digit, the largest intermediate is 655359. No
      // digits at all is not an error and leaves 0, so "%.d" has precision 0.
      value = value * 10 + static_cast<std::uint32_t>(cap_[pos_++] - '0');
      if (value > kMaxWidth) return false;
    }
    return true;
  }

  // formatted parses "[:][flags][width][.precision]conversion" at the cursor.
  Error formatted() {
    FormatSpec spec;
    if (cap_[pos_] == ':') ++pos_;
    // Flags may come in any order and repeat. A leading 0 is consumed here, so "05" is the zero
    // flag and width 5.
    for (; !at_end(); ++pos_) {
      const char flag = cap_[pos_];
      if (flag == '-') {
        spec.left = true;
      } else if (flag == '+') {
        spec.plus = true;
      } else if (flag == ' ') {
        spec.space = true;
      } else if (flag == '#') {
        spec.alternate = true;
      } else if (flag == '0') {
        spec.zero = true;
      } else {
        break;
      }
    }
    if (!read_count(spec.width)) return fail(Code::WidthOverflow);
    if (!at_end() && cap_[pos_] == '.') {
      ++pos_;
      std::uint32_t precision = 0;
      if (!read_count(precision)) return fail(Code::PrecisionOverflow);
      spec.precision = precision;
    }
    // Checked before popping, so a format that is cut off ends quietly even with an empty stack.
    if (at_end()) return stop();
    const char conversion = cap_[pos_++];
    std::int32_t value = 0;
    switch (conversion) {
      case 'd':
      case 'o':
      case 'x':
      case 'X':
        if (!pop(value)) return fail(Code::StackEmpty);
        out_ += format_number(value, spec, conversion);
        return std::nullopt;
      case 's':
        if (!pop(value)) return fail(Code::StackEmpty);
        return fail(Code::StringWithS);
      default:
        return fail(Code::InvalidFormatSpecifier);
    }
  }

  // skip_branch moves the cursor past the "%e" (when `to_else`) or the "%;"
  // that closes the current conditional, stepping over nested ones.
  void skip_branch(bool to_else) {
    // Counts the conditionals opened inside the skipped text; their "%e" and "%;" belong to them
    // and must not end the skip. Without a closing "%;" the cursor stops at the end of the string.
    int depth = 0;
    while (!at_end()) {
      if (cap_[pos_++] != '%' || at_end()) continue;
      // Taking both characters together keeps the second "%" of "%%" from starting a sequence.
      const char op = cap_[pos_++];
      if (op == '?') {
        ++depth;
      } else if (op == ';') {
        if (depth == 0) return;
        --depth;
      } else if (op == 'e' && to_else && depth == 0) {
        return;
      } else if (op == '\'') {
        pos_ = std::min(cap_.size(), pos_ + 2);  // the character and its closing quote
      }
    }
  }

  std::string_view cap_;
  std::size_t pos_ = 0;
  bool stopped_ = false;
  std::string out_;
  std::vector<std::int32_t> stack_;
  // The empty braces set the elements to 0, which is what unset variables and missing parameters
  // read as.
  std::array<std::int32_t, 9> params_{};
  std::array<std::int32_t, 26> dynamic_{};
  std::array<std::int32_t, 26> static_{};
};

}  // namespace

std::string_view expansion_error_text(ExpansionErrorCode code) {
  const auto index = static_cast<std::size_t>(code);
  // A value outside the enumeration gives an empty view instead of an index past the array.
  return index < std::size(kErrorTexts) ? kErrorTexts[index] : std::string_view();
}

std::string ExpansionError::message() const {
  std::string out(expansion_error_text(code));
  if (code == Code::UnrecognizedOption) {
    out += ' ';
    out += option;
  }
  return out;
}

Expansion expand_capability(std::string_view capability, std::span<const std::int32_t> params) {
  return Expander(capability, params).run();
}

}  // namespace runner
