#include "dxf/entities/record.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>

#include "dxf/entities/entity_error.h"
#include "dxf/entities/real_text.h"

namespace sarvin::entities {

namespace {

// Room for more by a quarter again, where a vector or string would double:
// a record that is most of a file then holds little more than its groups,
// and the copies that growing takes stay a few times its size in all.
template <typename Storage>
void MakeRoom(Storage& storage, std::size_t more) {
  const std::size_t need = storage.size() + more;
  if (need <= storage.capacity()) return;
  storage.reserve(std::max(need, storage.capacity() + storage.capacity() / 4 + 64));
}

}  // namespace

void Record::AddWithRoom(const RawPair& pair) {
  const std::size_t i = Size();
  if (pair.code == 0) {
    if (firstPart_ == kNoPart) {
      firstPart_ = i;
    } else {
      more_.Get().parts.push_back(i);
    }
  }
  const LineRun last = more_ && !more_->runs.empty() ? more_->runs.back() : firstRun_;
  if (i == 0) {
    firstRun_ = LineRun{0, pair.line};
  } else if (last.line + 2 * (i - last.field) != pair.line) {
    more_.Get().runs.push_back(LineRun{i, pair.line});
  }
  if (text_.size() + pair.value.size() > UINT32_MAX) {
    ThrowBadFile(pair.line, "entita' troppo grande (oltre 4 GB di testo)");
  }
  MakeRoom(text_, pair.value.size());
  text_.AppendInRoom(pair.value);
  MakeRoom(fields_, 1);
  fields_[i].code = pair.code;
  fields_.push_back(Field{static_cast<std::uint32_t>(text_.size()), 0});
}

std::uint64_t Record::LineOf(std::size_t i) const {
  // Nearly always one run; a record put together from others may have more.
  if (!more_ || more_->runs.empty() || i < more_->runs.front().field) {
    return firstRun_.line + 2 * (i - firstRun_.field);
  }
  const std::vector<LineRun>& runs = more_->runs;
  const auto after = std::upper_bound(runs.begin(), runs.end(), i,
                                      [](std::size_t f, const LineRun& r) { return f < r.field; });
  const LineRun& run = *(after - 1);
  return run.line + 2 * (i - run.field);
}

bool ParseReal(std::string_view text, long double& value) {
  double d = 0;
  // Nearly every value is a plain decimal with no blanks around it.
  if (!ParseDecimal(text, d)) {
    text = Stripped(text);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (!ParseDecimal(text, d)) return false;
  }
  value = d;
  return true;
}

bool ParseInt(std::string_view text, long long& value) {
  // Nearly every integer is a few digits, maybe a minus, with no blanks:
  // read with no call (eighteen digits cannot overflow).
  if (!text.empty() && text.size() <= 18) {
    const bool negative = text[0] == '-';
    std::size_t i = negative ? 1 : 0;
    if (i < text.size()) {
      long long v = 0;
      for (; i < text.size(); ++i) {
        const unsigned digit = static_cast<unsigned char>(text[i]) - '0';
        if (digit > 9) break;
        v = v * 10 + digit;
      }
      if (i == text.size()) {
        value = negative ? -v : v;
        return true;
      }
    }
  }
  text = Stripped(text);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec == std::errc() && r.ptr == text.data() + text.size() && !text.empty()) return true;
  long double real = 0;
  if (!ParseReal(text, real) || real != truncl(real) || fabsl(real) > 9e18L) return false;
  value = static_cast<long long>(real);
  return true;
}

bool ParseHandle(std::string_view text, std::uint64_t& value) {
  // Nearly every handle is its digits alone: read with no call.
  if (!text.empty() && text.size() <= 16) {
    std::uint64_t v = 0;
    bool digits = true;
    for (const char c : text) {
      unsigned digit = static_cast<unsigned char>(c) - '0';
      if (digit > 9) {
        digit = (static_cast<unsigned char>(c) | 0x20) - 'a';
        if (digit > 5) {
          digits = false;
          break;
        }
        digit += 10;
      }
      v = v << 4 | digit;
    }
    if (digits) {
      value = v;
      return true;
    }
  }
  text = Stripped(text);
  if (text.empty() || text.size() > 16) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

char* HandleAt(std::uint64_t handle, char* out) {
  char* const end = std::to_chars(out, out + 16, handle, 16).ptr;
  for (char* c = out; c < end; ++c) {
    if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
  }
  return end;
}

std::string HandleText(std::uint64_t handle) {
  char text[16];
  return std::string(text, HandleAt(handle, text));
}

std::string UpperName(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i], y = b[i];
    if (x == y) continue;
    // Otherwise the same letter in the other case: apart only in bit 0x20.
    const unsigned folded = static_cast<unsigned char>(x | 0x20) - 'a';
    if ((x ^ y) != 0x20 || folded > 'z' - 'a') return false;
  }
  return true;
}

void Record::Share(bool withReals) {
  if (withReals && keepReals_) {
    std::vector<double>& reals = more_.Get().reals;
    reals.assign(Size(), NAN);
    for (std::size_t i = 0; i < Size(); ++i) {
      long double v = 0;
      if (ParseReal(Value(i), v)) reals[i] = static_cast<double>(v);
    }
  }
  uses_ = kShared;
}

// A field's line is that of its code; the text that is no number stands on
// the line after it, which is the one the user has to mend.
bool Record::KeptRealOf(std::size_t i, long double& value) const {
  if (uses_ == kShared) {
    if (more_ && more_->reals.size() == Size() && !std::isnan(more_->reals[i])) {
      value = more_->reals[i];
      return true;
    }
    return ParseReal(Value(i), value);
  }
  std::vector<double>& reals = more_.Get().reals;
  if (reals.size() != Size()) reals.assign(Size(), NAN);
  if (!std::isnan(reals[i])) {
    value = reals[i];
    return true;
  }
  if (!ParseReal(Value(i), value)) return false;
  reals[i] = static_cast<double>(value);
  return true;
}

void View::BadNumber(std::size_t i) const { ThrowBadNumber(LineOf(i) + 1, Value(i)); }

long long View::IntAt(std::size_t i) const {
  long long v = 0;
  if (!ParseInt(Value(i), v)) BadNumber(i);
  return v;
}

long double View::Real(int code, long double fallback) const {
  const std::size_t i = Find(code);
  return i == end ? fallback : RealAt(i);
}

long long View::Int(int code, long long fallback) const {
  const std::size_t i = Find(code);
  return i == end ? fallback : IntAt(i);
}

std::string_view View::Text(int code, std::string_view fallback) const {
  const std::size_t i = Find(code);
  return i == end ? fallback : Value(i);
}

Vec3 View::PointOf(int code, Vec3 fallback) const {
  const std::size_t i = Find(code);
  if (i == end) return fallback;
  Vec3 p = fallback;
  p.x = RealAt(i);
  // y and z follow x; a writer that leaves z out leaves the fallback's.
  if (i + 1 < end && Code(i + 1) == code + 10) {
    p.y = RealAt(i + 1);
    if (i + 2 < end && Code(i + 2) == code + 20) p.z = RealAt(i + 2);
  } else {
    const std::size_t y = Find(code + 10, i);
    if (y != end) p.y = RealAt(y);
    const std::size_t z = Find(code + 20, i);
    if (z != end) p.z = RealAt(z);
  }
  return p;
}

}  // namespace sarvin::entities
