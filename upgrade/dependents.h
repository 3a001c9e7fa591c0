#pragma once
// Objects of the target that stand in the way of a change of the plan without being part of it:
// a function whose result is the row of a view made again, a trigger or a policy on a column
// that is retyped or dropped, a function that takes a type made again. The plan drops each just
// before the change and makes it again, from the server's own definition, once what it depends
// on is back: all of it in the change's unit, so that the change no longer fails with "other
// objects depend on it" and nothing of the target is lost.

#include <string>
#include <vector>

namespace qav::access {
class Connection;
}

namespace qav::structure {
class TCustomSQLExec;
}

namespace qav::upgrade {

/// An object kept around a change: dropped before it and made again after its unit.
struct TKeptDependent {
    std::string kind; ///< "function", "procedure", "trigger", "policy", "rule" or "view"
    std::string name; ///< as the server names it ("public.f(integer)", "trigger t on public.x")
};

/// What KeepDependents did.
struct TKeptDependents {
    std::vector<TKeptDependent> kept;
    /// Lines for the log: cycles among the objects, broken (their order may then fail).
    std::vector<std::string> notes;
};

/// Looks up, on the target behind @p target, the objects that depend on what the runnable
/// statements of @p exec drop (views, tables, columns), retype (columns) or make again in one
/// statement (types and domains), at any depth, that @p exec itself does not drop, make or
/// change: functions, procedures, triggers, policies, rules and views. In each unit (see
/// GroupUnits) that holds statements it stands in the way of, each is dropped right before the
/// first of them and made again right after the unit, with its comment, owner, privileges and,
/// for a trigger, its firing state, so that it joins no other unit; they are dropped users
/// first and made again in the reverse order. Throws DbError when the target cannot be asked.
TKeptDependents KeepDependents(structure::TCustomSQLExec& exec, access::Connection& target);

} // namespace qav::upgrade
