#pragma once
// The rows that a NOT VALID check or foreign key would reject: the upgrade counts them when it
// adds a constraint NOT VALID, when a VALIDATE finds rows that violate it, and when the
// comparison asks whether a target constraint left NOT VALID could now be validated.

#include <optional>
#include <string>

namespace qav::access {
class Connection;
}

namespace qav::upgrade {

/// A query over the NOT VALID checks and foreign keys of the database (pg_constraint c) that
/// also meet @p condition (SQL over c, with the caller's parameters). Each row: the table as
/// regclass text, the constraint's name, and the query that counts the rows violating it.
/// The count reads the table's own rows (FROM ONLY): a check of an inheritance parent is held
/// by its children too, each child's copy counting the child's rows; a foreign key checks and
/// references the rows of its own tables only. A partitioned table holds no rows of its own:
/// its rows are those of its partitions.
std::string notValidConstraintsSql(const std::string& condition);

/// The rows violating one NOT VALID constraint, with its table as regclass text.
struct TNotValidRows {
    std::string table;
    long long rows = 0;
};

/// Counts the rows of @p table (an SQL name, quoted as needed) that violate its NOT VALID check
/// or foreign key @p constraint; nullopt when the table has no such NOT VALID constraint.
/// Throws DbError when a query fails.
std::optional<TNotValidRows> countNotValidRows(access::Connection& session, const std::string& table,
                                               const std::string& constraint);

} // namespace qav::upgrade
