/*
 * Implements the abstract connection layer. TDBCStrings holds a statement as lines and reports
 * each change through OnChange. TDBCQuery hooks that event to drop its parameters and rescans them
 * lazily on the next Params or ParamByName call. TDBCCustomConnection supplies the connect and
 * disconnect hooks, logging, option copying and a connection string built from its options.
 * Queries come from CreateQuery, which the base leaves empty; TestConnectInfo uses one to ask
 * PostgreSQL for its version.
 */
#include "structure/dbc_connection.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "structure/quoting.h"
#include "structure/text_trim.h"

namespace qav::structure {
namespace {

// Compares byte by byte after tolower; the cast to unsigned char keeps bytes above 127 out of the
// negative range that tolower does not accept.
bool sameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

// ---- TDBCStrings ----

void TDBCStrings::Add(const std::string& line) {
    m_lines.push_back(line);
    changed();
}

void TDBCStrings::Clear() {
    m_lines.clear();
    changed();
}

void TDBCStrings::SetText(const std::string& text) {
    m_lines.clear();
    std::size_t start = 0;
    // A \r\n pair counts as one break, and a break at the very end adds no empty last line.
    // Example: "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps an empty middle line. Empty text
    // gives no lines.
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        m_lines.push_back(text.substr(start, end - start));
        // A lone \r or a lone \n also ends a line; only the \r\n pair is merged.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    changed();
}

std::string TDBCStrings::Text() const {
    std::string out;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        // A trailing break does not round-trip: SetText("a\n") followed by Text() gives "a".
        if (i > 0) out += '\n';
        out += m_lines[i];
    }
    return out;
}

// ---- TDBCQuery ----

TDBCQuery::TDBCQuery(TDBCCustomConnection* aConnection) : fConnection(aConnection) {
    // Every edit lands here, including each single Add. The parameters are dropped at once but
    // only marked for a rescan, and only while ParamCheck is on.
    fSQL.OnChange = [this] {
        fParams.clear();
        fParamsStale = fParamCheck;
        SQLChanged();
    };
}

TDBCQuery::~TDBCQuery() = default;

void TDBCQuery::SetParamCheck(bool value) {
    fParamCheck = value;
    fParams.clear();
    // With the check off, Params stays empty until the check is turned on again. Turning it on
    // schedules a rescan of the current text.
    fParamsStale = value;
}

// The parameters are found lazily: readers add a statement line by line, and scanning the
// whole text after every line would cost more than the statement itself.
void TDBCQuery::SyncParams() {
    if (!fParamsStale) return;
    // The flag is reset before parsing, so if ParseParamNames throws, the collection stays empty
    // until the text changes again.
    fParamsStale = false;
    fParams.clear();
    for (auto& name : ParseParamNames(fSQL.Text()))
        fParams.emplace_back(std::move(name));
}

std::vector<TDBCParam>& TDBCQuery::Params() {
    SyncParams();
    return fParams;
}

TDBCParam& TDBCQuery::ParamByName(const std::string& ParamName) {
    // Going through Params makes any pending rescan happen before the search; the first
    // case-insensitive match wins.
    for (auto& p : Params())
        if (sameNoCase(p.Name(), ParamName)) return p;
    throw std::runtime_error(std::string(ClassName()) + ": parameter '" + ParamName + "' not found");
}

// ---- TDBCCustomConnection ----

TDBCCustomConnection::TDBCCustomConnection() = default;
TDBCCustomConnection::~TDBCCustomConnection() {
    // Moved out first so that a callback removing its own registration does not disturb the loop.
    auto callbacks = std::move(fFreeNotifications);
    for (auto& entry : callbacks)
        if (entry.second) entry.second(this);
}

int TDBCCustomConnection::AddFreeNotification(std::function<void(TDBCCustomConnection*)> callback) {
    const int id = fNextNotificationId++;
    fFreeNotifications.emplace_back(id, std::move(callback));
    return id;
}

void TDBCCustomConnection::RemoveFreeNotification(int id) {
    std::erase_if(fFreeNotifications, [id](const auto& e) { return e.first == id; });
}

void TDBCCustomConnection::DoBeforeConnect() {
    const std::string target = DBConnectionString();
    // Nothing is logged when the connection string is empty, and the log line goes out before the
    // OnBeforeConnect handler runs.
    if (!target.empty()) DoLogNextLine("Connect to: " + singleQuoted(target) + "...");
    if (OnBeforeConnect) OnBeforeConnect(this);
}

void TDBCCustomConnection::DoBeforeDisconnect() {
    if (OnBeforeDisconnect) OnBeforeDisconnect(this);
}

void TDBCCustomConnection::DoAfterConnect() {
    // TestConnectInfo runs a query, so the connection must already report Connected here. For
    // families other than PostgreSQL the info is empty and nothing is logged.
    const std::string info = trimmedText(TestConnectInfo(true));
    if (!info.empty()) DoLogNextLine("Server version: " + info);
    if (OnAfterConnect) OnAfterConnect(this);
}

void TDBCCustomConnection::DoAfterDisconnect() {
    if (OnAfterDisconnect) OnAfterDisconnect(this);
}

void TDBCCustomConnection::DoErrorMessage(const std::string& aText) {
    if (OnErrorMessage)
        OnErrorMessage(this, aText);
    else
        ShowMessageBox(aText);
}

std::string TDBCCustomConnection::TestConnectInfo(bool /*aShortVersion*/) {
    if (!Connected()) return {};
    // Only PostgreSQL asks the server. Its version column is read by name from the first row, and
    // an empty result gives empty text.
    if (fDatabaseType == TDatabaseType::dbPostgreSQL) {
        auto q = CreateQuery();
        if (!q) return {};
        q->SQL().Add("select version()");
        q->Open();
        std::string text = q->Eof() ? std::string() : q->FieldByName("version").AsString();
        q->Close();
        return text;
    }
    // dbInterBase: the version an InterBase reader recorded (none on this path); the other
    // families are not read by this program.
    return {};
}

void TDBCCustomConnection::DoLogNextLine(const std::string& aTxt) {
    if (OnLogNextLine) OnLogNextLine(this, aTxt);
}

void TDBCCustomConnection::Assign(const TDBCCustomConnection& aSource) {
    // Self-assignment is skipped. Both types go through the virtual setters so an override sees
    // the change. Name, the supported sets and the event handlers are not copied.
    if (&aSource == this) return;
    SetConnectionType(aSource.fConnectionType);
    SetDatabaseType(aSource.fDatabaseType);
    fConnectionOptions.Assign(aSource.fConnectionOptions);
    fIBServerOptions.Assign(aSource.fIBServerOptions);
    fMSSQLServerOptions.Assign(aSource.fMSSQLServerOptions);
    fMySQLServerOptions.Assign(aSource.fMySQLServerOptions);
    fASAServerOptions.Assign(aSource.fASAServerOptions);
    fASEServerOptions.Assign(aSource.fASEServerOptions);
    fOracleServerOptions.Assign(aSource.fOracleServerOptions);
    fPGSQLServerOptions.Assign(aSource.fPGSQLServerOptions);
    fDB2ServerOptions.Assign(aSource.fDB2ServerOptions);
}

std::string TDBCCustomConnection::DBConnectionString() const {
    const auto& o = fConnectionOptions;
    // Non-InterBase connections, and InterBase without a host, use the bare database name.
    if (fDatabaseType != TDatabaseType::dbInterBase || o.fHostName.empty()) return o.fDatabaseName;
    // Example with host srv and database db: a named pipe gives \\srv\db and SPX gives srv@db. TCP
    // or local with port 5000 gives srv/5000:db, and with a port of 0 or below gives srv:db.
    switch (o.fProtocol) {
    case TDBCProtocol::ptNamedPipe:
        return "\\\\" + o.fHostName + "\\" + o.fDatabaseName;
    case TDBCProtocol::ptSPX:
        return o.fHostName + "@" + o.fDatabaseName;
    case TDBCProtocol::ptTCP:
    case TDBCProtocol::ptLocal:
        break;
    }
    const std::string port = o.fPort > 0 ? "/" + std::to_string(o.fPort) : std::string();
    return o.fHostName + port + ":" + o.fDatabaseName;
}

} // namespace qav::structure
