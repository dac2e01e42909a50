#include <gtest/gtest.h>

#include "dxf/entities/conic.h"
#include "dxf/entities/ocs.h"
#include "dxf/entities/text_frame.h"

namespace sarvin::entities {
namespace {

TEST(EntityGeometry, WorldExtrusionIsTheWorld) { EXPECT_TRUE(IsWorldExtrusion({0, 0, 1})); }

}  // namespace
}  // namespace sarvin::entities
