#ifndef SARVIN_DXF_ENTITIES_FAMILY_MLINE_H_
#define SARVIN_DXF_ENTITIES_FAMILY_MLINE_H_

// MLINE: a multiline, drawn by the LINEs, arcs and fill its MLINESTYLE
// defines. The styles are objects of the OBJECTS section, after the
// entities: they are read from the file (a regular one, as the transformer
// reads every input) when the first MLINE needs them.

#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "dxf/entities/entity_transformer.h"

namespace sarvin::entities {

struct MlineStyle {
  std::string handle;      // 5
  std::string name;        // 2
  long long flags = 0;     // 70: fill, miters, the caps at both ends
  std::string fillColour;  // 62 before the elements
  struct Element {
    long double offset = 0;            // 49
    std::string colour = "0";          // 62
    std::string linetype = "BYLAYER";  // 6
  };
  std::vector<Element> elements;
};

class MlineStyles {
 public:
  explicit MlineStyles(int fd) : fd_(fd) {}
  // The style an MLINE names by handle (340) or, failing that, by name (2);
  // null when the file defines neither. Chunks on threads of their own may
  // ask at once: the first reads the styles, the others wait for them.
  const MlineStyle* Find(std::string_view handle, std::string_view name);

 private:
  void Load();
  int fd_;
  std::mutex loading_;
  bool loaded_ = false;
  std::exception_ptr failed_;  // what the reading of the styles threw, for every ask
  std::vector<MlineStyle> styles_;
};

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_FAMILY_MLINE_H_
