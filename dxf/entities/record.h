#ifndef SARVIN_DXF_ENTITIES_RECORD_H_
#define SARVIN_DXF_ENTITIES_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dxf/entities/pair_reader.h"
#include "geometry/vec3.h"

namespace sarvin::entities {

// A real value's text as DXF writers write it: blanks around it, a '+' sign
// allowed; no "nan" or "inf". False when it is not a finite number.
bool ParseReal(std::string_view text, long double& value);

// The characters of a record's values, one after the other: a string with
// no terminator to keep, to which a value is added by one copy where room has
// been made for it (a string's append checks the room again in a call of its
// own, for every group of every record).
class RecordText {
 public:
  RecordText() = default;
  RecordText(const RecordText& other) { *this = other; }
  RecordText& operator=(const RecordText& other) {
    if (this != &other) {
      data_.reset(other.size_ > 0 ? new char[other.size_] : nullptr);
      if (other.size_ > 0) std::memcpy(data_.get(), other.data_.get(), other.size_);
      size_ = capacity_ = other.size_;
    }
    return *this;
  }
  RecordText(RecordText&& other) noexcept { *this = std::move(other); }
  RecordText& operator=(RecordText&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.size_ = other.capacity_ = 0;
    return *this;
  }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  void clear() { size_ = 0; }
  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    std::unique_ptr<char[]> more(new char[capacity]);
    if (size_ > 0) std::memcpy(more.get(), data_.get(), size_);
    data_ = std::move(more);
    capacity_ = capacity;
  }
  // With room for the value made before. Most values are a few bytes long:
  // copied by two moves that overlap (no more than the value is read), with
  // no call.
  void AppendInRoom(std::string_view value) {
    char* const to = data_.get() + size_;
    const char* const from = value.data();
    const std::size_t n = value.size();
    if (n > 16 && n <= 32) {
      char a[16], b[16];
      std::memcpy(a, from, 16);
      std::memcpy(b, from + n - 16, 16);
      std::memcpy(to, a, 16);
      std::memcpy(to + n - 16, b, 16);
    } else if (n >= 8 && n <= 16) {
      std::uint64_t a, b;
      std::memcpy(&a, from, 8);
      std::memcpy(&b, from + n - 8, 8);
      std::memcpy(to, &a, 8);
      std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
      std::uint32_t a, b;
      std::memcpy(&a, from, 4);
      std::memcpy(&b, from + n - 4, 4);
      std::memcpy(to, &a, 4);
      std::memcpy(to + n - 4, &b, 4);
    } else if (n > 0) {
      std::memcpy(to, from, n);
    }
    size_ += n;
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// An entity as read, with the entities that belong to it: a POLYLINE with
// its VERTEXes and SEQEND, an INSERT with its ATTRIBs and SEQEND. Each part
// begins with its code 0 field. Clearing keeps the capacity, so the record
// the stream reuses stops allocating after the first entities.
//
// Compact, as one entity may be most of a file (a polyline of millions of
// vertices) and a block is kept for every reference to it: eight bytes a
// group beside the value's text (its code and where its text begins; it ends
// where the next begins), and line numbers kept only where a group's line is
// not two after the line of the group before it, as it is in a file. Storage
// grows by a quarter, not double, so a record never holds much more than its
// groups need.
class Record {
 public:
  Record() : fields_(1) {}
  void Clear() {
    fields_.resize(1);
    fields_[0] = Field{};
    text_.clear();
    firstPart_ = kNoPart;
    firstRun_ = LineRun{};
    if (more_) {
      more_->parts.clear();
      more_->runs.clear();
      more_->reals.clear();
    }
    uses_ = 0;
  }
  // Nearly every group is no part's first, stands two lines after the one
  // before it and finds room kept: added here, with no call.
  void Add(const RawPair& pair) {
    const std::size_t i = fields_.size() - 1;
    if (pair.code != 0 && i > 0 && (!more_ || more_->runs.empty()) &&
        firstRun_.line + 2 * (i - firstRun_.field) == pair.line &&
        pair.value.size() <= text_.capacity() - text_.size() &&
        fields_.size() < fields_.capacity() && text_.size() + pair.value.size() <= UINT32_MAX) {
      text_.AppendInRoom(pair.value);
      fields_[i].code = pair.code;
      fields_.push_back(Field{static_cast<std::uint32_t>(text_.size()), 0});
      return;
    }
    AddWithRoom(pair);
  }
  // The record's parts; part 0 is the main entity.
  std::size_t Parts() const {
    return (firstPart_ != kNoPart ? 1 : 0) + (more_ ? more_->parts.size() : 0);
  }
  std::size_t PartBegin(std::size_t part) const {
    return part == 0 ? firstPart_ : more_->parts[part - 1];
  }
  std::size_t PartEnd(std::size_t part) const {
    return more_ && part < more_->parts.size() ? more_->parts[part] : Size();
  }
  std::size_t Size() const { return fields_.size() - 1; }
  int Code(std::size_t i) const { return fields_[i].code; }
  std::string_view Value(std::size_t i) const {
    return std::string_view(text_.data() + fields_[i].offset,
                            fields_[i + 1].offset - fields_[i].offset);
  }
  // The line of field i's code in the file.
  std::uint64_t LineOf(std::size_t i) const;
  std::string_view Type(std::size_t part = 0) const { return Value(PartBegin(part)); }
  std::uint64_t Line(std::size_t part = 0) const { return LineOf(PartBegin(part)); }

  // A block's entities are read again for every reference to the block: a
  // record told so keeps each real once it has been read, from its second
  // use on (a block drawn once costs no more memory), and is told each use
  // (not thread-safe, as nothing of a transformation is shared between
  // threads).
  void KeepReals() { keepReals_ = true; }
  void NoteUse() const {
    if (keepReals_ && uses_ < 2) ++uses_;
  }
  // Before threads share the record: nothing of it changes from here on;
  // a record that keeps its reals reads them all now, when withReals.
  void Share(bool withReals);
  // The real of field i, read from its text (and kept, for a record that
  // keeps them); false when the text is no number.
  bool RealOf(std::size_t i, long double& value) const {
    if (uses_ < 2) return ParseReal(Value(i), value);
    return KeptRealOf(i, value);
  }

 private:
  // One group: its code and where its text begins in text_. The last field
  // is no group: it marks where the text of the one before it ends.
  struct Field {
    std::uint32_t offset = 0;
    std::int32_t code = 0;
  };
  // From field `field` on, the lines go two by two from `line`.
  struct LineRun {
    std::size_t field = 0;
    std::uint64_t line = 0;
  };

  static constexpr std::size_t kNoPart = static_cast<std::size_t>(-1);

  // Any group: a part's first, a new run of lines, storage grown.
  void AddWithRoom(const RawPair& pair);
  // RealOf of a record that keeps its reals, from its second use on.
  bool KeptRealOf(std::size_t i, long double& value) const;

  // What few records have, apart: a block of a million LINEs holds a
  // million records.
  struct More {
    std::vector<std::size_t> parts;  // where the parts after the first begin
    std::vector<LineRun> runs;       // the runs of lines after the first
    // By field; NaN where not read yet (a value read is always finite). A
    // double holds what ParseReal reads exactly.
    std::vector<double> reals;
  };
  // A copy of a record has a copy of its own.
  class MorePtr {
   public:
    MorePtr() = default;
    MorePtr(const MorePtr& other) : p_(other.p_ ? new More(*other.p_) : nullptr) {}
    MorePtr& operator=(const MorePtr& other) {
      if (this != &other) p_.reset(other.p_ ? new More(*other.p_) : nullptr);
      return *this;
    }
    MorePtr(MorePtr&&) = default;
    MorePtr& operator=(MorePtr&&) = default;
    explicit operator bool() const { return p_ != nullptr; }
    More* operator->() const { return p_.get(); }
    More& Get() {
      if (!p_) p_ = std::make_unique<More>();
      return *p_;
    }

   private:
    std::unique_ptr<More> p_;
  };

  std::vector<Field> fields_;
  RecordText text_;
  // Where the first part begins and the first run of lines: nearly every
  // record has no other.
  std::size_t firstPart_ = kNoPart;
  LineRun firstRun_;
  mutable MorePtr more_;
  bool keepReals_ = false;
  static constexpr std::uint8_t kShared = 3;  // uses_ of a shared record
  mutable std::uint8_t uses_ = 0;
};

// One part of a record: fields [begin, end), the code 0 field first.
struct View {
  const Record* record = nullptr;
  std::size_t begin = 0;
  std::size_t end = 0;

  View() = default;
  View(const Record& r, std::size_t part)
      : record(&r), begin(r.PartBegin(part)), end(r.PartEnd(part)) {}
  std::string_view Type() const { return record->Value(begin); }
  std::uint64_t Line() const { return record->LineOf(begin); }
  int Code(std::size_t i) const { return record->Code(i); }
  std::string_view Value(std::size_t i) const { return record->Value(i); }
  std::uint64_t LineOf(std::size_t i) const { return record->LineOf(i); }
  // The first field with the code at or after from, or end.
  std::size_t Find(int code, std::size_t from = 0) const {
    for (std::size_t i = from > begin ? from : begin + 1; i < end; ++i) {
      if (record->Code(i) == code) return i;
    }
    return end;
  }
  bool Has(int code) const { return Find(code) != end; }
  // Values of the first field with the code, or the fallback when there is
  // none; a value that is no number throws EntityError (106) with its line.
  long double Real(int code, long double fallback) const;
  long long Int(int code, long long fallback) const;
  std::string_view Text(int code, std::string_view fallback = {}) const;
  // The point of codes code, code + 10, code + 20 (its first x): a missing y
  // or z is the fallback's.
  Vec3 PointOf(int code, Vec3 fallback) const;
  Vec3 Extrusion() const { return PointOf(210, {0, 0, 1}); }
  // Numbers of field i, throwing 106 with its line when it is not one.
  long double RealAt(std::size_t i) const {
    long double v = 0;
    if (!record->RealOf(i, v)) BadNumber(i);
    return v;
  }
  long long IntAt(std::size_t i) const;

 private:
  [[noreturn]] void BadNumber(std::size_t i) const;
};

// An integer value; a real with an integral value (1.0) is accepted, as
// lenient writers put reals where integers belong.
bool ParseInt(std::string_view text, long long& value);
// Handles are hexadecimal; false for anything else (an empty one too).
bool ParseHandle(std::string_view text, std::uint64_t& value);
// The text of a handle, upper case as AutoCAD writes it; HandleAt writes it
// at out (room for 16 characters) and returns its end.
std::string HandleText(std::uint64_t handle);
char* HandleAt(std::uint64_t handle, char* out);

// A value without the blanks (spaces, tabs) writers put around it.
inline std::string_view Stripped(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}
// A name in ASCII upper case, the key of a table whose names compare without
// case.
std::string UpperName(std::string_view s);

// Entity type names and table names compare without case, as CAD programs do.
bool SameName(std::string_view a, std::string_view b);
// The marker of the common part, AcDbEntity (as it is nearly always written,
// compared at once).
inline bool IsEntityMarker(std::string_view marker) {
  return marker == "AcDbEntity" || SameName(marker, "AcDbEntity");
}

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_RECORD_H_
