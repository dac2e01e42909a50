#ifndef SARVIN_DXF_TRANSFORMER_H_
#define SARVIN_DXF_TRANSFORMER_H_

#include <cstdint>
#include <string>

#include "dxf/line_rule_check.h"
#include "dxf/line_rule_choice.h"
#include "dxf/parallel_transform.h"
#include "projection/configuration.h"

namespace sarvin {

// The dialogue's choice of transformer (dxf/line_rule_choice.h) for a
// drawing whose verdict rests on its entities, made on the line rule's way
// through them: the checks of the choice run on the lines the line rule
// splits and reads anyway (dxf/line_rule_check.h). Wherever they are in doubt
// (a line they cannot judge, one that breaks a condition, a line the direct
// path leaves to the text operations, the end of the input before the 0/EOF
// pair, an output failure), the separate pass over the file decides before
// the line rule writes anything to the console or fails: it goes on as if
// the choice had been made first, or the transformation is given up with
// LineRuleRefusal, its output to be thrown away. So the outcome is that of
// the choice made first, word for word, whenever the output may be thrown
// away (a new file, not the console).
struct LineRuleRefusal {
  LineRuleChoice choice;
};

class FoldedChoice {
 public:
  // fd: the input, read with pread from its start; entitiesLine: the number
  // of its first ENTITIES line (ChooseBeforeEntities).
  FoldedChoice(int fd, unsigned workers, std::uint64_t entitiesLine)
      : fd_(fd), workers_(workers), entitiesLine_(entitiesLine) {}

  // Still checking: neither confirmed nor decided by the separate pass.
  bool Checking() const { return mode_ == Mode::kChecking; }
  // The checks confirmed the line rule on their own.
  bool ConfirmedAlone() const { return mode_ == Mode::kConfirmed; }
  std::uint64_t entitiesLine() const { return entitiesLine_; }

  // The lines of a stretch have been checked; they are handed over after
  // this. A doubt lets the separate pass decide.
  void Settle(const dxf_check::StretchChecks& checks);
  // The separate pass decides: returns when it keeps the line rule (checking
  // ends), else throws LineRuleRefusal.
  void Decide();
  // Before a pending error ends the run.
  void BeforeFailure();

  const dxf_check::PairState& state() const { return state_; }

 private:
  enum class Mode { kChecking, kConfirmed, kDecided };

  const int fd_;
  const unsigned workers_;
  const std::uint64_t entitiesLine_;
  Mode mode_ = Mode::kChecking;
  dxf_check::PairState state_;
};

// Copies the DXF file inputName into outputName (the console when empty) with
// every coordinate group after the ENTITIES line rewritten in the drawing
// coordinates of the configuration, the depth as z; the settings say how many
// threads may share the work. Returns the number of groups rewritten. A
// failure ends the run with its run-time error.
// With fold, the choice is made on the way (FoldedChoice), the lines after
// the header checked from the state it holds.
std::uint64_t TransformDxf(const Configuration& configuration, const std::string& inputName,
                           const std::string& outputName, const ParallelOptions& parallel,
                           FoldedChoice* fold = nullptr);

}  // namespace sarvin

#endif  // SARVIN_DXF_TRANSFORMER_H_
