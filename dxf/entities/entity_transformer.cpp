#include "dxf/entities/entity_transformer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "dxf/entities/entity_error.h"
#include "dxf/entities/families.h"
#include "dxf/entities/family_mline.h"
#include "dxf/entities/pair_reader.h"
#include "dxf/entities/pair_writer.h"
#include "geometry/vector_ops.h"

// The header comes before the entities but holds their extents and the next
// free handle, which are known only once the entities are written. When the
// output can be written at a given offset (a regular file, as the caller's
// temporary output is), those values are written as fixed-width placeholders
// and filled in at the end: one pass over the input does the work. Otherwise
// a first pass with no output finds them and a second writes. Before either,
// a survey of the whole file (survey.h) bounds what its block references
// expand into and finds its largest handle: new handles start above it and
// above $HANDSEED, so they never repeat one of the file's.

namespace sarvin::entities {

namespace {

// The values that only the end of the entities decides.
enum class Slot { kExtMinX, kExtMinY, kExtMinZ, kExtMaxX, kExtMaxY, kExtMaxZ, kCentreX, kCentreY,
                  kViewHeight, kHandSeed };

struct Placeholder {
  std::uint64_t offset = 0;
  Slot slot = Slot::kHandSeed;
  std::string original;  // written back where the drawing gives no value
  long double aspect = 1;
};

// Width of a placeholder: every real the writer writes fits in it, and any
// handle. Reals are padded with zeros after the sign, handles with leading
// zeros: both read back as the same number in every reader.
constexpr std::size_t kHandleWidth = 16;

struct Finals {
  bool known = false;
  bool hasExtents = false;
  Vec3 min, max;
  std::uint64_t handSeed = 0;
};

// The text of a slot's value, or empty to keep the original.
std::string SlotText(Slot slot, const Finals& f, long double aspect) {
  if (slot == Slot::kHandSeed) return HandleText(f.handSeed);
  if (!f.hasExtents) return {};
  long double v = 0;
  switch (slot) {
    case Slot::kExtMinX: v = f.min.x; break;
    case Slot::kExtMinY: v = f.min.y; break;
    case Slot::kExtMinZ: v = f.min.z; break;
    case Slot::kExtMaxX: v = f.max.x; break;
    case Slot::kExtMaxY: v = f.max.y; break;
    case Slot::kExtMaxZ: v = f.max.z; break;
    case Slot::kCentreX: v = (f.min.x + f.max.x) / 2; break;
    case Slot::kCentreY: v = (f.min.y + f.max.y) / 2; break;
    case Slot::kViewHeight: {
      // The whole drawing in view, with a small margin as a zoom to extents leaves.
      const long double dx = f.max.x - f.min.x, dy = f.max.y - f.min.y;
      v = std::max(dy, aspect > 0 ? dx / aspect : dx) * 1.05L;
      if (!(v > 0)) return {};
      break;
    }
    case Slot::kHandSeed: break;
  }
  char text[kShortestRoom];
  std::size_t size = 0;
  if (!FormatReal(v, text, size)) return {};
  return std::string(text, size);
}

std::string Padded(std::string text, Slot slot) {
  const std::size_t width = slot == Slot::kHandSeed ? kHandleWidth : kMaxRealChars;
  if (text.size() >= width) return text;
  const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  text.insert(sign, width - text.size(), '0');
  return text;
}

// One pair read ahead: the code 0 pair that ends a record begins the next.
class PairStream {
 public:
  explicit PairStream(PairReader& reader) : reader_(reader) {}
  bool Next(RawPair& pair) {
    if (held_) {
      held_ = false;
      pair.code = heldCode_;
      pair.value = heldValue_;
      pair.line = heldLine_;
      return true;
    }
    if (!reader_.Next(pair)) return false;
    last_ = pair.line + 1;  // its value line
    return true;
  }
  // The pair's value stays where the reader has it: nothing reads on before
  // the pair held is taken again (a seek lets it go).
  void Unread(const RawPair& pair) {
    held_ = true;
    heldCode_ = pair.code;
    heldValue_ = pair.value;
    heldLine_ = pair.line;
  }
  // A pair the file must still have.
  RawPair Need() {
    RawPair pair;
    if (!Next(pair)) ThrowBadFile(last_ + 1, "file DXF troncato: manca la fine del file (EOF)");
    return pair;
  }
  std::uint64_t LastLine() const { return last_; }
  PairReader& Reader() { return reader_; }
  bool Holds() const { return held_; }
  // On from the pair at offset, on the file's line `line`.
  void SeekTo(std::uint64_t offset, std::uint64_t line) {
    held_ = false;
    reader_.SeekTo(offset, line);
    last_ = line - 1;
  }

 private:
  PairReader& reader_;
  bool held_ = false;
  int heldCode_ = 0;
  std::string_view heldValue_;
  std::uint64_t heldLine_ = 0;
  std::uint64_t last_ = 0;
};

// The record that the pending code 0 pair begins, with the parts that belong
// to it; false at ENDSEC (which is then consumed), or at the end of a chunk
// (a stretch of the entity section, which ends where a record begins).
bool ReadRecordFrom(PairStream& stream, bool chunk, Record& r);

bool IsName(const RawPair& p, int code, std::string_view name) {
  return p.code == code && p.value == name;
}

class Transformer {
 public:
  // firstHandle is the first handle the file leaves free.
  // chordTolerance is the flattened curves' (DrawingFacts), -1 for the pass
  // that measures the drawing to find it.
  // chunks, when not null, cuts the entity section for threads.
  Transformer(PairReader& reader, PairWriter& writer, const AffineMap& map,
              std::uint64_t firstHandle, const Finals& finals, const EntityOptions& options,
              const EntityChunks* chunks, long double chordTolerance = 0)
      : stream_(reader),
        writer_(writer),
        map_(map),
        finals_(finals),
        firstHandle_(firstHandle),
        mlineStyles_(reader.Fd()),
        chunks_(chunks),
        threads_(options.threads) {
    facts_.flat = IsFlatMap(map);
    facts_.ellipses = options.ellipses;
    facts_.measuring = chordTolerance < 0;
    facts_.chordTolerance = chordTolerance > 0 ? chordTolerance : 0;
  }

  // Returns the sink's results through the members below.
  void Run();

  std::vector<Placeholder> placeholders;
  Finals result;
  std::uint64_t written = 0;
  std::map<std::string, std::uint64_t> leftOut;

 private:
  void Header();
  void Classes();
  void Tables();
  void Blocks();
  void Entities();
  void CopySection();
  void WriteSlot(int code, Slot slot, std::string_view original, long double aspect = 1);
  void WriteVport(const Record& r);
  // The record that the pending code 0 pair begins, with the parts that
  // belong to it; false at ENDSEC (which is then consumed).
  bool ReadRecord(Record& r);
  bool IsPaperSpace(const View& v) const;
  // The records of one stretch of the entity section, those of model space
  // mapped into the sink, those of paper space copied into out.
  void MapRecords(PairStream& stream, bool chunk, const EntityContext& context, EntitySink& sink,
                  PairWriter& out) const;
  // The entity section cut into chunks (the survey's) mapped on threads,
  // each chunk in memory, and written in order as one thread writes them,
  // up to the section's ENDSEC; false, having read nothing, where the
  // section is not cut so.
  bool EntitiesOnThreads(const EntityContext& context);

  PairStream stream_;
  PairWriter& writer_;
  const AffineMap& map_;
  const Finals& finals_;
  DrawingFacts facts_;
  std::uint64_t firstHandle_;
  MlineStyles mlineStyles_;
  std::uint64_t handSeed_ = 0;
  bool hasHandSeed_ = false;
  BlockTable blocks_;
  std::vector<std::string> classEntities_;
  bool sawHeader_ = false;
  std::optional<EntitySink> sink_;
  const EntityChunks* chunks_;
  unsigned threads_;
};

void Transformer::WriteSlot(int code, Slot slot, std::string_view original, long double aspect) {
  if (finals_.known) {
    const std::string text = SlotText(slot, finals_, aspect);
    writer_.Text(code, text.empty() ? Stripped(original) : std::string_view(text));
    return;
  }
  // The code line, then the placeholder's own bytes.
  const std::string filler = Padded("0", slot);
  writer_.Text(code, filler);
  const std::uint64_t lineEnd = writer_.Ending() == LineEnd::kLf ? 1 : 2;
  Placeholder p;
  p.offset = writer_.Offset() - lineEnd - filler.size();
  p.slot = slot;
  p.original = std::string(Stripped(original));
  p.aspect = aspect;
  placeholders.push_back(std::move(p));
}

void Transformer::Run() {
  RawPair p;
  // Comments may come first; then the file must open a section.
  for (;;) {
    if (!stream_.Next(p))
      ThrowBadFile(stream_.LastLine() + 1, "il file non e' un file DXF (e' vuoto)");
    if (p.code != 999) break;
    writer_.Text(p.code, p.value);
  }
  if (!IsName(p, 0, "SECTION")) {
    ThrowBadFile(p.line, "il file non e' un file DXF: non comincia con una sezione (0 SECTION)");
  }
  stream_.Unread(p);
  for (;;) {
    p = stream_.Need();
    if (p.code == 999) {
      writer_.Text(p.code, p.value);
      continue;
    }
    if (IsName(p, 0, "EOF")) {
      writer_.Text(0, "EOF");
      break;
    }
    if (!IsName(p, 0, "SECTION")) {
      ThrowBadFile(p.line, "atteso l'inizio di una sezione (0 SECTION) o la fine del file (0 EOF)");
    }
    writer_.Text(0, "SECTION");
    const RawPair name = stream_.Need();
    if (name.code != 2) ThrowBadFile(name.line, "sezione senza nome (atteso il codice 2)");
    const std::string section(Stripped(name.value));
    writer_.Text(2, section);
    if (section == "HEADER") {
      Header();
    } else if (section == "CLASSES") {
      Classes();
    } else if (section == "TABLES") {
      Tables();
    } else if (section == "BLOCKS") {
      Blocks();
    } else if (section == "ENTITIES") {
      Entities();
    } else {
      CopySection();
    }
  }
  if (sink_) {
    written = sink_->Written();
    leftOut = sink_->LeftOut();
    result.hasExtents = sink_->HasExtents();
    result.min = sink_->ExtentMin();
    result.max = sink_->ExtentMax();
    result.handSeed = sink_->NextHandle();
  } else {
    result.handSeed = firstHandle_;
  }
}

void Transformer::CopySection() {
  for (;;) {
    const RawPair p = stream_.Need();
    writer_.Text(p.code, p.value);
    if (IsName(p, 0, "ENDSEC")) return;
  }
}

void Transformer::Header() {
  sawHeader_ = true;
  std::string variable;
  bool extMin = false, extMax = false, handSeed = false;
  for (;;) {
    const RawPair p = stream_.Need();
    if (p.code == 0) {
      if (!IsName(p, 0, "ENDSEC"))
        ThrowBadFile(p.line, "sezione HEADER non chiusa (atteso 0 ENDSEC)");
      facts_.handles = facts_.Markers() || hasHandSeed_;
      // The values a reader needs to open the file on the drawing.
      if (!extMin) {
        writer_.Text(9, "$EXTMIN");
        WriteSlot(10, Slot::kExtMinX, "0");
        WriteSlot(20, Slot::kExtMinY, "0");
        WriteSlot(30, Slot::kExtMinZ, "0");
      }
      if (!extMax) {
        writer_.Text(9, "$EXTMAX");
        WriteSlot(10, Slot::kExtMaxX, "0");
        WriteSlot(20, Slot::kExtMaxY, "0");
        WriteSlot(30, Slot::kExtMaxZ, "0");
      }
      if (!handSeed && facts_.handles) {
        writer_.Text(9, "$HANDSEED");
        WriteSlot(5, Slot::kHandSeed, "");
      }
      writer_.Text(0, "ENDSEC");
      return;
    }
    if (p.code == 9) {
      variable.assign(Stripped(p.value));
      extMin = extMin || variable == "$EXTMIN";
      extMax = extMax || variable == "$EXTMAX";
      handSeed = handSeed || variable == "$HANDSEED";
      writer_.Text(9, variable);
      continue;
    }
    const int c = p.code;
    if (variable == "$EXTMIN" && (c == 10 || c == 20 || c == 30)) {
      WriteSlot(c, c == 10 ? Slot::kExtMinX : c == 20 ? Slot::kExtMinY : Slot::kExtMinZ, p.value);
    } else if (variable == "$EXTMAX" && (c == 10 || c == 20 || c == 30)) {
      WriteSlot(c, c == 10 ? Slot::kExtMaxX : c == 20 ? Slot::kExtMaxY : Slot::kExtMaxZ, p.value);
    } else if (variable == "$VIEWCTR" && (c == 10 || c == 20)) {
      WriteSlot(c, c == 10 ? Slot::kCentreX : Slot::kCentreY, p.value);
    } else if (variable == "$VIEWSIZE" && c == 40) {
      WriteSlot(c, Slot::kViewHeight, p.value);
    } else if (variable == "$HANDSEED" && c == 5) {
      hasHandSeed_ = ParseHandle(p.value, handSeed_);
      WriteSlot(c, Slot::kHandSeed, p.value);
    } else if (variable == "$ACADVER" && c == 1) {
      facts_.version = VersionOf(p.value);
      writer_.Text(c, p.value);
    } else {
      writer_.Text(c, p.value);
    }
  }
}

void Transformer::Classes() {
  Record r;
  while (ReadRecord(r)) {
    const View v(r, 0);
    if (v.Type() == "CLASS" && v.Int(281, 0) == 1) classEntities_.emplace_back(Stripped(v.Text(1)));
    for (std::size_t i = 0; i < r.Size(); ++i) writer_.Text(r.Code(i), r.Value(i));
  }
  writer_.Text(0, "ENDSEC");
}

void Transformer::WriteVport(const Record& r) {
  const View v(r, 0);
  const long double aspect = v.Real(41, 1);
  for (std::size_t i = 0; i < r.Size(); ++i) {
    const int c = r.Code(i);
    switch (c) {
      // The view looks down Z at the drawing's x and y, untwisted.
      case 12: WriteSlot(12, Slot::kCentreX, r.Value(i)); break;
      case 22: WriteSlot(22, Slot::kCentreY, r.Value(i)); break;
      case 40: WriteSlot(40, Slot::kViewHeight, r.Value(i), aspect); break;
      case 16: case 26: writer_.Text(c, "0"); break;
      case 36: writer_.Text(c, "1"); break;
      case 17: case 27: case 37: case 51: writer_.Text(c, "0"); break;
      default: writer_.Text(c, r.Value(i));
    }
  }
}

void Transformer::Tables() {
  Record r;
  while (ReadRecord(r)) {
    const View v(r, 0);
    if (v.Type() == "VPORT" && SameName(Stripped(v.Text(2)), "*ACTIVE")) {
      WriteVport(r);
      continue;
    }
    if (v.Type() == "BLOCK_RECORD") {
      const std::string_view name = Stripped(v.Text(2));
      if (SameName(name, "*Model_Space"))
        facts_.modelSpaceRecord = std::string(Stripped(v.Text(5)));
      if (SameName(name, "*Paper_Space"))
        facts_.paperSpaceRecord = std::string(Stripped(v.Text(5)));
    }
    for (std::size_t i = 0; i < r.Size(); ++i) writer_.Text(r.Code(i), r.Value(i));
  }
  writer_.Text(0, "ENDSEC");
}

void Transformer::Blocks() {
  Record r;
  Block* open = nullptr;
  while (ReadRecord(r)) {
    for (std::size_t i = 0; i < r.Size(); ++i) writer_.Text(r.Code(i), r.Value(i));
    const View v(r, 0);
    if (v.Type() == "BLOCK") {
      Block b;
      b.name = std::string(Stripped(v.Text(2)));
      b.base = v.PointOf(10, {});
      b.flags = static_cast<int>(v.Int(70, 0));
      b.line = v.Line();
      auto [it, inserted] = blocks_.insert_or_assign(UpperName(b.name), std::move(b));
      open = &it->second;
    } else if (v.Type() == "ENDBLK") {
      open = nullptr;
    } else if (open != nullptr) {
      open->entities.push_back(r);
      open->entities.back().KeepReals();
    } else {
      ThrowBadFile(v.Line(),
                   "entita' " + std::string(v.Type()) + " fuori da un blocco nella sezione BLOCKS");
    }
  }
  writer_.Text(0, "ENDSEC");
}

// Asked of every entity of the section, so with one quick look at its groups
// rather than the whole division into parts: the first 67 wherever it stands
// (before extended data or an embedded object), the owner in the common part.
bool Transformer::IsPaperSpace(const View& v) const {
  bool inBody = false, spaceSeen = false;
  for (std::size_t i = v.begin + 1; i < v.end; ++i) {
    const int code = v.Code(i);
    // Points, reals and names (most of the groups) are none of those below.
    if (code < 67) continue;
    if (code == 1001 || code == 101) break;
    if (code == 67 && !spaceSeen) {
      spaceSeen = true;
      long long space = 0;
      if (ParseInt(v.Value(i), space) && space == 1) return true;
    } else if (code == 330 && !inBody && !facts_.paperSpaceRecord.empty() &&
               SameName(Stripped(v.Value(i)), facts_.paperSpaceRecord)) {
      return true;
    } else if (code == 100 && !inBody && !IsEntityMarker(v.Value(i))) {
      inBody = true;
    }
  }
  return false;
}

void Transformer::MapRecords(PairStream& stream, bool chunk, const EntityContext& context,
                             EntitySink& sink, PairWriter& out) const {
  Record r;
  RepeatGroups repeats;
  while (ReadRecordFrom(stream, chunk, r)) {
    const View v(r, 0);
    if (IsPaperSpace(v)) {
      for (std::size_t i = 0; i < r.Size(); ++i) out.Text(r.Code(i), r.Value(i));
      continue;
    }
    if (repeats.LeavesOut(v.Type(), sink)) continue;
    TransformRecord(context, r, map_, sink);
  }
}

void Transformer::Entities() {
  if (!sink_) sink_.emplace(writer_, facts_, firstHandle_);
  EntityContext context;
  context.facts = &facts_;
  context.blocks = &blocks_;
  context.classEntities = &classEntities_;
  context.mlineStyles = &mlineStyles_;
  // What the chunks leave, the section's ENDSEC, or all of it on one thread.
  EntitiesOnThreads(context);
  MapRecords(stream_, false, context, *sink_, writer_);
  writer_.Text(0, "ENDSEC");
}

// A chunk's image, made on a worker: its bytes in memory with the places of
// its new handles, what its sink found, or what it threw.
struct ChunkImage {
  std::unique_ptr<PairWriter> out;
  SinkTally tally;
  std::exception_ptr failure;
};

// Blocks whose reals, read once before the threads share them, take no more
// than this many fields (8 bytes each); a bigger BLOCKS section is read again
// for each use, as it is read for its first.
constexpr std::size_t kSharedRealFields = std::size_t{4} << 20;

bool Transformer::EntitiesOnThreads(const EntityContext& context) {
  if (chunks_ == nullptr || threads_ < 2) return false;
  const EntityChunks& chunks = *chunks_;
  chunks_ = nullptr;  // only the first entity section is cut
  PairReader& reader = stream_.Reader();
  const std::vector<ChunkCut>& cuts = chunks.cuts;
  // The chunks must begin where this reader stands, and their new handles be
  // told from the file's.
  if (!chunks.usable || cuts.size() < 2 || stream_.Holds() ||
      cuts[0].offset != reader.Offset() || cuts[0].line != stream_.LastLine() + 1 ||
      firstHandle_ >= kDeferredHandle) {
    return false;
  }
  std::size_t fields = 0;
  for (const auto& [name, block] : blocks_) {
    for (const Record& r : block.entities) fields += r.Size();
  }
  for (auto& [name, block] : blocks_) {
    for (Record& r : block.entities) r.Share(fields <= kSharedRealFields);
  }

  const std::size_t count = cuts.size();
  const int fd = reader.Fd();
  const auto begin = [&](std::size_t i) { return cuts[i].offset; };
  const auto end = [&](std::size_t i) {
    return i + 1 < count ? cuts[i + 1].offset : chunks.end.offset;
  };
  const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(threads_, count));
  // Chunks mapped ahead of the one being written: each worker's, and two
  // more, so that no worker waits while the one written is being copied.
  const std::size_t window = std::size_t{workers} + 2;

  std::mutex mutex;
  std::condition_variable ready, room;
  std::vector<std::unique_ptr<ChunkImage>> images(count);
  std::size_t next = 0, writing = 0;
  bool stop = false;

  // Images written go back to the workers, with their room.
  std::vector<std::unique_ptr<ChunkImage>> spare;
  // The first handle the next chunk written will number its new ones from:
  // a worker keeps room for handles of its width.
  std::uint64_t reached = sink_->NextHandle();
  auto work = [&] {
    std::optional<PairReader> part;  // made in the first chunk's try: its room may fail
    for (;;) {
      std::size_t i = 0, width = 0;
      std::unique_ptr<ChunkImage> image;
      {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
          while (next < count && cuts[next].heavy) ++next;
          if (stop || next >= count) return;
          if (next < writing + window) break;
          room.wait(lock);
        }
        i = next++;
        width = HandleWidth(reached);
        if (!spare.empty()) {
          image = std::move(spare.back());
          spare.pop_back();
        }
      }
      try {
        if (!image) {
          image = std::make_unique<ChunkImage>();
          image->out = std::make_unique<PairWriter>(PairWriter::kToMemory, writer_.Ending());
        }
        image->out->Clear(width);
        image->failure = nullptr;
        EntitySink sink(*image->out, facts_, EntitySink::DeferredHandles{});
        try {
          if (!part) part.emplace(fd, reader, 0, 0, 1);
          part->Stretch(begin(i), end(i), cuts[i].line);
          PairStream stream(*part);
          MapRecords(stream, true, context, sink, *image->out);
        } catch (...) {
          image->failure = std::current_exception();
        }
        image->tally = sink.Tally();
      } catch (...) {
        if (!image) image = std::make_unique<ChunkImage>();
        image->failure = std::current_exception();
      }
      const std::lock_guard<std::mutex> lock(mutex);
      images[i] = std::move(image);
      ready.notify_all();
    }
  };

  std::vector<std::thread> threads;
  // No worker outlives the section, however it ends.
  struct Joiner {
    std::vector<std::thread>& threads;
    std::mutex& mutex;
    std::condition_variable& room;
    bool& stop;
    ~Joiner() {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        stop = true;
      }
      room.notify_all();
      for (std::thread& t : threads) t.join();
    }
  } joiner{threads, mutex, room, stop};
  for (unsigned k = 0; k < workers; ++k) threads.emplace_back(work);

  for (std::size_t i = 0; i < count; ++i) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      writing = i;
    }
    room.notify_all();
    if (cuts[i].heavy) {
      // Its image would not fit in memory: straight into the output.
      PairReader part(fd, reader, begin(i), end(i), cuts[i].line);
      PairStream stream(part);
      MapRecords(stream, true, context, *sink_, writer_);
      continue;
    }
    std::unique_ptr<ChunkImage> image;
    {
      std::unique_lock<std::mutex> lock(mutex);
      ready.wait(lock, [&] { return images[i] != nullptr; });
      image = std::move(images[i]);
    }
    // The new handles it took before it failed come first, as on one thread.
    sink_->CheckHandles(image->tally.newHandles);
    if (image->failure) std::rethrow_exception(image->failure);
    writer_.Chunk(*image->out, sink_->NextHandle(), image->tally.newHandles);
    sink_->Absorb(image->tally);
    const std::lock_guard<std::mutex> lock(mutex);
    spare.push_back(std::move(image));
    reached = sink_->NextHandle();
  }
  stream_.SeekTo(chunks.end.offset, chunks.end.line);
  return true;
}

// The rest of a record's part, up to the code 0 pair that begins the next.
// A chunk ends where a record begins: its last record ends with its stretch.
void ReadParts(PairStream& stream, bool chunk, Record& r) {
  RawPair p;
  for (;;) {
    if (chunk) {
      if (!stream.Next(p)) return;
    } else {
      p = stream.Need();
    }
    if (p.code == 0) {
      stream.Unread(p);
      return;
    }
    r.Add(p);
  }
}

bool ReadRecordFrom(PairStream& stream, bool chunk, Record& r) {
  r.Clear();
  RawPair p;
  auto next = [&] {
    if (!chunk) {
      p = stream.Need();
      return true;
    }
    return stream.Next(p);
  };
  if (!next()) return false;
  while (p.code == 999) {  // comments inside sections are dropped
    if (!next()) return false;
  }
  if (p.code != 0) ThrowBadFile(p.line, "atteso l'inizio di un'entita' (codice 0)");
  if (p.value == "ENDSEC") return false;
  if (p.value == "EOF") ThrowBadFile(p.line, "file DXF troncato: sezione non chiusa prima di EOF");
  r.Add(p);
  ReadParts(stream, chunk, r);
  const std::string_view type = r.Type();
  const bool polyline = type == "POLYLINE";
  if (!polyline && type != "INSERT") return true;
  // VERTEXes (or ATTRIBs) and the SEQEND that closes them belong to the entity.
  for (;;) {
    if (!next()) return true;
    const bool part = polyline ? p.value == "VERTEX" : p.value == "ATTRIB";
    const bool seqend = p.value == "SEQEND";
    if (p.code == 0 && (part || seqend)) {
      r.Add(p);
      ReadParts(stream, chunk, r);  // p's value is gone from here on
      if (seqend) return true;
      continue;
    }
    stream.Unread(p);
    return true;
  }
}

bool Transformer::ReadRecord(Record& r) { return ReadRecordFrom(stream_, false, r); }

}  // namespace

const Block* EntityContext::FindBlock(std::string_view name) const {
  if (blocks == nullptr) return nullptr;
  const auto it = blocks->find(UpperName(Stripped(name)));
  return it == blocks->end() ? nullptr : &it->second;
}

EntityHead HeadOf(const EntityContext& context, const View& source) {
  EntityHead head;
  head.source = source;
  head.keepIdentity = context.scope == nullptr;
  head.parts = PartsOf(source);
  head.partsKnown = true;
  // The innermost reference applies first; an outer one then sees what the
  // inner one made of layer "0" and BYBLOCK.
  for (const BlockScope* s = context.scope; s != nullptr; s = s->Parent()) s->Apply(head);
  return head;
}

void TransformRecord(const EntityContext& context, const Record& record, const AffineMap& map,
                     EntitySink& sink) {
  record.NoteUse();
  const std::string_view type = record.Type();
  if (const FamilyTransform transform = FindFamily(type)) {
    transform(context, record, map, sink);
    return;
  }
  if (IsUnmappableType(type)) {
    sink.LeaveOut(type);
    return;
  }
  if (context.classEntities != nullptr) {
    for (const std::string& name : *context.classEntities) {
      if (SameName(name, type)) {
        sink.LeaveOut(type);
        return;
      }
    }
  }
  ThrowBadFile(record.Line(), "tipo di entita' sconosciuto: " + std::string(type));
}

namespace {

// Placeholders are patched where they stand from the start of the file, so
// only an output that begins at its start may take them: a standard output
// redirected to a file that already holds an earlier transformation, or
// opened for appending (where a patch would land at the end), is written as
// a pipe is.
bool Seekable(int fd) {
  struct stat st;
  const int flags = fcntl(fd, F_GETFL);
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0 && (flags & O_APPEND) == 0 &&
         lseek(fd, 0, SEEK_CUR) == 0;
}

std::string Described(const EntityError& e) {
  if (e.line == 0) return e.message;
  return "Errore nel file DXF alla riga " + std::to_string(e.line) + ": " + e.message;
}

// Flattened curves stray from the true ones by at most this part of the
// drawing's extent (its largest side), the tolerance every image is held to.
constexpr long double kChordPart = 5e-7L;

long double ChordTolerance(const Finals& measured) {
  if (!measured.hasExtents) return 0;
  const Vec3 d = Sub(measured.max, measured.min);
  const long double side = std::max({d.x, d.y, d.z});
  return std::isfinite(side) ? kChordPart * side : 0;
}

// The first handle above every handle of the file and its seed, refused when
// it leaves fewer than the new entities of the explosion need.
std::uint64_t FirstFreeHandle(const Survey& survey) {
  const std::uint64_t above =
      survey.maxHandle == kLastHandle ? kLastHandle : survey.maxHandle + 1;
  const std::uint64_t first =
      std::max<std::uint64_t>({survey.hasHandSeed ? survey.handSeed : 1, above, 1});
  const bool handles = survey.version >= 1012 || survey.hasHandSeed;
  if (handles && survey.exploded > kLastHandle - first) ThrowNoHandles(first, survey.exploded);
  return first;
}

}  // namespace

EntityOutcome TransformEntities(int inputFd, int outputFd, const AffineMap& map,
                                const EntityOptions& options) {
  EntityOutcome outcome;
  try {
    struct stat st;
    SurveyLimits limits;
    limits.maxEntities = options.maxEntities;
    if (fstat(inputFd, &st) == 0 && st.st_size > 0)
      limits.inputBytes = static_cast<std::uint64_t>(st.st_size);
    if (options.threads >= 2) limits.chunkBytes = std::max<std::uint64_t>(options.chunkBytes, 1);
    const Survey survey = SurveyDrawing(inputFd, limits);
    const EntityChunks* chunks = options.threads >= 2 ? &survey.chunks : nullptr;
    const std::uint64_t firstHandle = FirstFreeHandle(survey);
    PairReader reader(inputFd);
    reader.Rewind();
    const LineEnd ending = reader.Ending();
    long double chord = 0;
    if (survey.version < 1012 && !options.ellipses) {
      // Curves are flattened to a part of the drawing's extent, which a pass
      // with no output measures first.
      PairWriter counter(-1, ending);
      const Finals unknown;
      Transformer measure(reader, counter, map, firstHandle, unknown, options, chunks, -1);
      measure.Run();
      reader.Rewind();
      chord = ChordTolerance(measure.result);
    }
    Finals finals;
    if (!Seekable(outputFd)) {
      // No placeholders on a pipe: a first pass finds the values.
      PairWriter counter(-1, ending);
      Transformer first(reader, counter, map, firstHandle, finals, options, chunks, chord);
      first.Run();
      reader.Rewind();
      finals = first.result;
      finals.known = true;
    }
    PairWriter writer(outputFd, ending);
    Transformer work(reader, writer, map, firstHandle, finals, options, chunks, chord);
    work.Run();
    writer.Flush();
    if (!finals.known) {
      for (const Placeholder& p : work.placeholders) {
        std::string text = SlotText(p.slot, work.result, p.aspect);
        if (text.empty()) text = p.original.empty() ? "0" : p.original;
        writer.Patch(p.offset, Padded(text, p.slot));
      }
    }
    outcome.ok = true;
    outcome.entitiesWritten = work.written;
    for (const auto& [type, count] : work.leftOut) outcome.leftOut.emplace_back(type, count);
  } catch (const EntityError& e) {
    outcome = EntityOutcome{};
    outcome.ok = false;
    outcome.errorNumber = e.number;
    outcome.line = e.line;
    outcome.message = Described(e);
    outcome.whileWriting = e.writing;
  }
  return outcome;
}

std::string LeftOutLine(const EntityOutcome& outcome) {
  if (outcome.leftOut.empty()) return {};
  std::string line = "Entita' tralasciate perche' la loro geometria non si puo' trasformare:";
  bool first = true;
  for (const auto& [type, count] : outcome.leftOut) {
    line += first ? " " : ", ";
    line += type + " " + std::to_string(count);
    first = false;
  }
  return line;
}

void ThrowBadFile(std::uint64_t line, std::string message) {
  throw EntityError{kBadFileError, line, std::move(message)};
}

void ThrowBadNumber(std::uint64_t line, std::string_view text) {
  std::string shown;
  for (char c : text.substr(0, 40)) shown += static_cast<unsigned char>(c) < 32 ? '?' : c;
  throw EntityError{kBadNumberError, line, "numero non leggibile: \"" + shown + "\""};
}

void ThrowNoHandles(std::uint64_t first, std::uint64_t needed) {
  std::string message = "troppo pochi handle liberi per le nuove entita': da " + HandleText(first) +
                        " ($HANDSEED o l'handle piu' alto del file) ne restano " +
                        std::to_string(kLastHandle - first);
  message += needed != 0 ? ", le entita' dei blocchi esplosi ne vogliono " + std::to_string(needed)
                         : std::string(", e non bastano");
  throw EntityError{kNoHandlesError, 0,
                    message + "; gli handle del file non si possono rinumerare con sicurezza"};
}

void ThrowSystem(int errorNumber, std::string message) {
  throw EntityError{errorNumber, 0,
                    std::move(message) + " (errore " + std::to_string(errorNumber) + ")"};
}

void ThrowWriteFailure(int errorNumber) {
  throw EntityError{errorNumber, 0,
                    "errore di scrittura del file DXF (errore " + std::to_string(errorNumber) + ")",
                    true};
}

}  // namespace sarvin::entities
