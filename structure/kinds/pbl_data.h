#pragma once
// TPblData: a publication with its articles (another family; never read from PostgreSQL here).

#include <memory>
#include <string>
#include <vector>

#include "structure/db_obj.h"

namespace qav::structure {

class TPblData;

/// One article of a publication.
class TPblArtData {
public:
    explicit TPblArtData(TPblData* aPublication) : Publication(aPublication) {}
    std::vector<std::string> Flds;
    TPblData* Publication = nullptr; ///< not owned
    std::string TblName;
    std::string OwnUser;
    std::string WhereClause;
    std::string SubscribeBy;
};

class TPblData : public TDbObj {
public:
    explicit TPblData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TPblData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Pbl; }

    std::vector<std::unique_ptr<TPblArtData>> Articles;
};

} // namespace qav::structure
