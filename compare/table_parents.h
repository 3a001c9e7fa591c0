#pragma once
// Partitioned tables, partitions and inheritance children in the comparison (table_parents.cpp).

#include <vector>

namespace qav::structure {
class TCustomObjs;
class TFldData;
class TTblData;
} // namespace qav::structure

namespace qav::compare {

class TDBComparer;

/// The table itself changes: plain and partitioned, or another partition key.
bool partitioningChanged(const structure::TTblData& m, const structure::TTblData& t);
/// The target table @p t has the master's parents (as a set; their order only orders the
/// inherited columns of a new table) and, for a partition, its bound.
bool sameParents(const structure::TTblData& m, const structure::TTblData& t);
/// The tables of @p objs, still in the target, whose parents include @p parent.
std::vector<structure::TTblData*> childrenOf(structure::TCustomObjs& objs, const structure::TTblData& parent);
/// The tables of @p objs with their parents before them.
std::vector<structure::TTblData*> parentsFirst(structure::TCustomObjs& objs);

/// First table step: tables leave the parents the master does not give them (their columns,
/// constraints and indexes are then their own), and tables whose partitioning changes are
/// dropped to be created again.
void LeaveParentsAndDropReCreated(TDBComparer& cmp);
/// After the new table @p tbl was created from its parents: the defaults and NOT NULL its
/// columns have beyond the parent's.
void SetOwnColumnAttributes(TDBComparer& cmp, structure::TTblData* tbl);
/// Last table step: tables join the parents the master gives them, once their columns match.
void JoinParents(TDBComparer& cmp);
/// After the parent column @p t was compared with its master @p m: the target's children of
/// @p parent take on what the parent's statement changes in them too.
void followParentColumn(TDBComparer& cmp, structure::TTblData* parent, structure::TFldData* m,
                        structure::TFldData* t);

} // namespace qav::compare
