#ifndef SARVIN_DXF_LINE_RULE_CHECK_H_
#define SARVIN_DXF_LINE_RULE_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dxf/direct_groups.h"

// The entities' checks of the choice of transformer (dxf/line_rule_choice.h)
// made in the line rule's own pass, on the lines and groups its direct path
// has already split and read: the dialogue then reads a drawing once, not
// twice. These checks only ever confirm the line rule: wherever a line breaks
// one of them, or they cannot judge it, they are in doubt, and the separate
// pass decides (FoldedChoice in dxf/transformer.h), giving the verdict and
// its reason word for word. So they may be stricter than the choice, never
// looser: every drawing they confirm is one the choice keeps for the line
// rule. Where they take a shorter road to the same answer (a magnitude read
// another way, a line form tested by masks), the comments say why it gives it.
namespace sarvin::dxf_check {

// What the checks carry from one pair to the next.
struct PairState {
  bool codePending = false;  // a code line read, its value line to come
  int code = 0;
  bool inPolyline = false;
  bool polylineHead = false;  // a POLYLINE whose vertices have not begun
  int polylineFlags = 0;
  bool afterSection = false;  // the ENTITIES section closed: 0/EOF must follow
  bool ended = false;         // the 0/EOF pair reached: nothing after it counts
};

// The checks over one stretch of lines, fed in file order by the chunk kernel
// (dxf/direct_chunk.h). A stretch that starts where the pass stands starts
// from the state reached (Known); one cut from the file by a worker starts at
// a line it does not know to be a code or a value line, inside an entity it
// does not know: it follows both readings of the lines, and keeps what the
// pairs before its first entity need of the stretches before, for Settle.
class StretchChecks {
 public:
  void Known(const PairState& state);
  void Unknown();

  // A line outside any coordinate group; index counts the stretch's lines from 0.
  void Line(std::string_view line, std::uint64_t index);
  // A coordinate group with its code line; bytes hold its five lines after
  // the code line, as the kernel took them; point, where not null, its
  // values as FastValueOf reads them.
  void Group(std::string_view code, const dxf_direct::DirectGroup& group, std::string_view bytes,
             const double* point);

  // Whether any reading is still unbroken (else the kernel need not feed more).
  bool Alive() const { return readings_[0].alive || readings_[1].alive; }

  // The stretch after state, all its lines fed: false when the checks are in
  // doubt; otherwise state becomes the state after it.
  bool Settle(PairState& state) const;

 private:
  // Which entity a stretch of unknown start begins with.
  enum class First { kNone, kVertex, kSeqend, kOther };

  struct Reading {
    bool alive = false;
    PairState state;
    // For a stretch of unknown start: no 0 pair met yet, and what the pairs
    // before the first one leave for the entity begun before.
    bool before = false;
    bool leadingFlags = false;
    int flags = 0;
    First first = First::kNone;
    bool firstPairSeen = false;
    bool firstPairIsEof = false;
    // The stretch's first line is the value of a pair whose code came before.
    bool startsWithValue = false;
    std::size_t firstValueLength = 0;
    char firstValue[64];
  };

  static void Pair(Reading& reading, int code, std::string_view value);

  bool known_ = true;
  bool fed_ = false;  // any line at all
  Reading readings_[2];
};

}  // namespace sarvin::dxf_check

#endif  // SARVIN_DXF_LINE_RULE_CHECK_H_
