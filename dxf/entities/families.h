#ifndef SARVIN_DXF_ENTITIES_FAMILIES_H_
#define SARVIN_DXF_ENTITIES_FAMILIES_H_

#include <string_view>

#include "dxf/entities/entity_transformer.h"

namespace sarvin::entities {

// One transform per family of entity types; each maps the whole record (its
// VERTEXes, ATTRIBs and SEQEND too) and writes the image through the sink.
using FamilyTransform = void (*)(const EntityContext&, const Record&, const AffineMap&,
                                 EntitySink&);

void TransformPoints(const EntityContext&, const Record&, const AffineMap&, EntitySink&);
void TransformPolylines(const EntityContext&, const Record&, const AffineMap&, EntitySink&);
void TransformCurves(const EntityContext&, const Record&, const AffineMap&, EntitySink&);
void TransformText(const EntityContext&, const Record&, const AffineMap&, EntitySink&);
void TransformOthers(const EntityContext&, const Record&, const AffineMap&, EntitySink&);
void TransformImages(const EntityContext&, const Record&, const AffineMap&, EntitySink&);
void TransformAcadTable(const EntityContext&, const Record&, const AffineMap&, EntitySink&);
void TransformMline(const EntityContext&, const Record&, const AffineMap&, EntitySink&);

// The family of an entity type, or null.
FamilyTransform FindFamily(std::string_view type);
// True for a type of the format whose geometry no map can be written for
// (solids, images, proxies, ...): it is left out and counted.
bool IsUnmappableType(std::string_view type);

}  // namespace sarvin::entities

#endif  // SARVIN_DXF_ENTITIES_FAMILIES_H_
