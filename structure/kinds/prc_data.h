#pragma once
// TPrcData: a routine (a PostgreSQL function or procedure), read with its signature and its
// definition as the server prints it.

#include <string>
#include <vector>

#include "structure/db_obj.h"

namespace qav::structure {

class TPrcData : public TDbObj {
public:
    explicit TPrcData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TPrcData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Prc; }
    /// schema "." name "(" ArgTypes ")": overloads of one name are apart.
    std::string ObjKeyDef() override;
    /// The key.
    std::string Caption() override { return ObjKeyDef(); }
    /// The definition as read (a CREATE OR REPLACE statement); it never follows Body, which the
    /// drop steps empty.
    std::string Def() override { return ServerDef; }
    /// "DROP FUNCTION " or "DROP PROCEDURE " + schema.name(ArgTypes).
    std::string DropDef() override;
    /// Domains and types the signature names are created first when missing, then the base step.
    void DoBeforeCreate() override;

    /// Whether CREATE OR REPLACE can turn @p target (same key) into this routine: the server
    /// keeps the kind, the result type, the names of input arguments that had one, and never
    /// removes argument defaults.
    bool Replaces(const TPrcData& target) const;
    /// "FUNCTION" or "PROCEDURE".
    std::string KindWord() const;

    /// Addition: the argument types that identify the routine, as the server prints them.
    std::string ArgTypes;
    char Kind = 'f';                     ///< prokind: f function, p procedure, w window function
    std::string Result;                  ///< pg_get_function_result (empty for a procedure)
    std::vector<std::string> InArgNames; ///< names of the input arguments, empty when unnamed
    int ArgDefaults = 0;                 ///< pronargdefaults
    bool AtomicBody = false;             ///< a standard SQL body, parsed (and bound) at creation
    std::string ServerDef;               ///< pg_get_functiondef text
};

} // namespace qav::structure
