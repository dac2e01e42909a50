#ifndef SARVIN_DXF_LINE_RULE_CHOICE_H_
#define SARVIN_DXF_LINE_RULE_CHOICE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Which transformer draws a file right: the line rule (dxf/line_rule.h) for
// the files it draws exactly and for those that are not DXF at all, which it
// copies; the entity-aware transformer (dxf/entities/) for every other DXF.
//
// The line rule draws a file exactly when, from the first line that is
// exactly ENTITIES up to the 0/EOF pair:
// - that line names the ENTITIES section (0/SECTION, 2/ENTITIES), and no
//   section follows it;
// - every line ends in LF or CR LF, and no byte 26 stands before EOF;
// - the file is code/value pairs, one line each, and has its 0/EOF pair;
// - the entities are LINE, POINT, 3DFACE and 3-D POLYLINEs (flag 8, 16 or
//   64) with their VERTEX and SEQEND, none with a thickness or in paper
//   space;
// - every code 10 to 17 is written " 1n" and followed by its " 2n" and " 3n"
//   groups, and no value line reads like one of those codes;
// - every point lies within kFarthestExactPoint of the origin.
// The checks are made in one streaming pass over the file, a line at a time
// from a fixed buffer, with nothing allocated per line.
namespace sarvin {

// The line rule projects from a centre 10^10 away: a point r from the origin
// lands about r/10^10 of r off the parallel projection, more than 1e-6 of the
// distance beyond 10^4.
inline constexpr double kFarthestExactPoint = 1e4;

struct LineRuleChoice {
  bool lineRule = true;
  // Why the line rule does not draw the file, in Italian, without a
  // capital or a full stop ("il file contiene entita' LWPOLYLINE, che la
  // regola delle righe non disegna"); empty when it does.
  std::string reason;
};

// The entities of a big file are checked in stretches of this many bytes on
// several threads; the choice and its reason are the same whatever their
// number.
inline constexpr std::size_t kStretchBytes = std::size_t{4} << 20;

// Decides for the file open on fd, a regular file read from its start with
// pread (its position does not move), on up to workers threads. A failed
// read keeps the line rule, which then meets the failure itself.
LineRuleChoice ChooseTransformer(int fd, unsigned workers = 1);

// The choice as far as the first ENTITIES line, for the line rule's pass to
// check the entities on its way (dxf/line_rule_check.h): open when the
// verdict rests on what follows that line (entitiesLine, its number), else
// decided as ChooseTransformer decides.
struct ChoiceBeforeEntities {
  bool open = false;
  std::uint64_t entitiesLine = 0;
  LineRuleChoice decided;
};
ChoiceBeforeEntities ChooseBeforeEntities(int fd);

// The same for a file held in memory, in stretches of the bytes given.
LineRuleChoice ChooseTransformerForBytes(std::string_view bytes, unsigned workers = 1,
                                         std::size_t stretchBytes = kStretchBytes);

// The rules of the entities that the choice shares with its checks on the
// line rule's way (dxf/line_rule_check.h): the entities drawn besides
// POLYLINEs, the flags of a 3-D POLYLINE (any of them), and the codes of a
// point's x and of its y and z.
inline bool IsPlainDrawnEntity(std::string_view type) {
  return type == "LINE" || type == "POINT" || type == "3DFACE";
}
inline constexpr int kPolyline3dFlags = 8 | 16 | 64;
inline bool IsPointCode(int code) { return code >= 10 && code <= 17; }
inline bool IsInnerPointCode(int code) {
  return (code >= 20 && code <= 27) || (code >= 30 && code <= 37);
}

// The choice's readings of a value line, shared with its checks folded into
// the line rule's pass (dxf/line_rule_check.h): the text without its blanks
// and tabs at either end, and the magnitude of a number both transformers
// read alike (false for any other line).
inline std::string_view ChoiceTrimmed(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return text.substr(b, e - b);
}
bool ChoiceNumber(std::string_view line, double& value);

// The line of the standard error for a file sent to the entity-aware
// transformer.
std::string EntityChoiceLine(const LineRuleChoice& choice);

}  // namespace sarvin

#endif  // SARVIN_DXF_LINE_RULE_CHOICE_H_
