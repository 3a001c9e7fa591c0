#include "access/script_runner.h"

namespace qav::access {

ScriptResult ScriptRunner::execute(std::string_view script) {
    return execute(splitStatements(script));
}

ScriptResult ScriptRunner::execute(const std::vector<ScriptStatement>& statements) {
    ScriptResult result;
    m_connection.ensureConnected();
    if (m_autoCommit && m_connection.inTransaction()) m_connection.commit();

    for (const auto& st : statements) {
        if (st.kind == StatementKind::ClientCommand) {
            ++result.skipped;
            continue;
        }
        try {
            runOne(st);
            ++result.executed;
        } catch (const DbError& error) {
            ++result.failed;
            // The connection may be gone (server stopped): the next statement opens it again.
            const TErrorAction action = m_onError ? m_onError(error, st.text) : TErrorAction::eaException;
            switch (action) {
            case TErrorAction::eaAbort:
                result.aborted = true;
                return result;
            case TErrorAction::eaFail:
                throw;
            case TErrorAction::eaException:
                if (!m_onReport) throw;
                m_onReport(error);
                break;
            case TErrorAction::eaContinue:
                break;
            }
        }
    }
    return result;
}

void ScriptRunner::runOne(const ScriptStatement& st) {
    const std::string* data = st.kind == StatementKind::CopyFromStdin ? &st.copyData : nullptr;
    if (!m_autoCommit) {
        m_connection.execute(st.text, data);
        return;
    }
    try {
        m_connection.execute(st.text, data);
    } catch (const DbError&) {
        try {
            endTransaction(false);
        } catch (const DbError&) {
            // Only a lost session fails a rollback; the statement's own error says more, and
            // the next statement opens a new session.
        }
        throw;
    }
    endTransaction(true);
}

/// Ends a transaction block that the statement itself opened (a BEGIN, say); outside a block
/// the server has already committed or rolled back the statement on its own.
void ScriptRunner::endTransaction(bool succeeded) {
    if (!m_connection.connected() || !m_connection.inTransaction()) return;
    if (succeeded)
        m_connection.commit();
    else
        m_connection.rollback();
}

} // namespace qav::access
