/*
 * Checks the small option and helper objects of the structure model. TDBStructure hands out server
 * options and a database type that live in its metadata, so both views must agree. Connection
 * options copy with Assign and reset with Clear. The encoding helpers turn UTF-8 text into bytes
 * and pick statement terminators, and TMsgManager counts messages by type, sums up errors and
 * appends copies from another manager.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "structure/db_structure.h"
#include "structure/encoding.h"
#include "structure/messages.h"
#include "structure/objs.h"

namespace qav::structure {
namespace {

TEST(ServerOptions, StructureDelegatesAndCopies) {
    TDBStructure st;
    ASSERT_NE(st.PGSQLServerOptions(), nullptr);
    EXPECT_EQ(st.PGSQLServerOptions()->SQLServerVersion(), TPGSQLServerVersionType::st_PostgreSQL_8x);
    // The stored default is a separate constant from the 8.x a new options object starts with, so
    // constructing options never yields it.
    EXPECT_EQ(TPGSQLServerOptions::kStoredDefault, TPGSQLServerVersionType::st_PostgreSQL_12x);

    TPGSQLServerOptions source;
    source.SetSQLServerVersion(TPGSQLServerVersionType::st_PostgreSQL_14x);
    st.SetPGSQLServerOptions(source);
    // The structure stays at 14.x after the source changes, so SetPGSQLServerOptions copies the
    // value rather than keeping the source.
    source.SetSQLServerVersion(TPGSQLServerVersionType::st_PostgreSQL_9x);
    EXPECT_EQ(st.PGSQLServerOptions()->SQLServerVersion(), TPGSQLServerVersionType::st_PostgreSQL_14x);
    // Same address: the structure's accessor returns the metadata's own options object.
    EXPECT_EQ(&st.Metadata()->PGSQLServerOptions(), st.PGSQLServerOptions());

    st.Clear(); // the structure's Clear keeps the options
    EXPECT_EQ(st.PGSQLServerOptions()->SQLServerVersion(), TPGSQLServerVersionType::st_PostgreSQL_14x);
    // Clearing the options themselves resets the version to 8.x, the value a new structure starts
    // with.
    st.PGSQLServerOptions()->Clear();
    EXPECT_EQ(st.PGSQLServerOptions()->SQLServerVersion(), TPGSQLServerVersionType::st_PostgreSQL_8x);

    EXPECT_EQ(st.DatabaseType(), TDatabaseType::dbAbstract);
    st.SetDatabaseType(TDatabaseType::dbPostgreSQL);
    EXPECT_EQ(st.Metadata()->DatabaseType(), TDatabaseType::dbPostgreSQL);
    EXPECT_EQ(st.CompareRole(), TCompareRoleType::crUnknownRole);
    EXPECT_EQ(st.MSSQLServerOptions()->SQLServerVersion(), TMSSQLServerVersionType::st_MSSQL2000);

    const char* names[] = {"PostgreSQL 7.x",  "PostgreSQL 8.x",  "PostgreSQL 9.x",  "PostgreSQL 10.x",
                           "PostgreSQL 11.x", "PostgreSQL 12.x", "PostgreSQL 13.x", "PostgreSQL 14.x"};
    // The loop casts 0 to 7, so the enumerators run from 7.x at 0 to 14.x at 7 with no gaps.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(PGSQLServerVersionName(static_cast<TPGSQLServerVersionType>(i)), names[i]);
}

TEST(ConnectionOptions, ClearAndAssign) {
    TConnectionOptions a;
    EXPECT_EQ(a.fProtocol, TDBCProtocol::ptTCP);
    a.fDatabaseName = "qav";
    a.fUserName = "postgres";
    a.fPassword = "secret";
    a.fPort = 5433;
    a.fHostName = "localhost";
    a.fWindowsAuthentication = true;
    TConnectionOptions b;
    b.Assign(a);
    EXPECT_EQ(b.fDatabaseName, "qav");
    EXPECT_EQ(b.fPassword, "secret");
    EXPECT_EQ(b.fPort, 5433);
    EXPECT_TRUE(b.fWindowsAuthentication);
    b.Clear();
    // Clear is not the constructed state: the protocol becomes ptLocal where a new object has
    // ptTCP.
    EXPECT_EQ(b.fProtocol, TDBCProtocol::ptLocal);
    EXPECT_EQ(b.fPort, 0);
    EXPECT_TRUE(b.fDatabaseName.empty() && b.fUserName.empty() && b.fPassword.empty() && b.fHostName.empty());
    EXPECT_EQ(a.fDatabaseName, "qav");
}

TEST(Encoding, BytesAndTerminators) {
    EXPECT_EQ(TdbcEncoding::dbcGetBytes("Đa", TdbcEncode::encUTF8), "Đa");
    // encUnicode puts the low byte of each two-byte unit first, and encBigEndianUnicode the high
    // byte first.
    EXPECT_EQ(TdbcEncoding::dbcGetBytes("Đa", TdbcEncode::encUnicode), std::string("\x10\x01\x61\x00", 4));
    EXPECT_EQ(TdbcEncoding::dbcGetBytes("Đ", TdbcEncode::encBigEndianUnicode), std::string("\x01\x10", 2));
    EXPECT_EQ(TdbcEncoding::dbcGetBytes("\xF0\x9F\x98\x80", TdbcEncode::encUnicode),
              std::string("\x3D\xD8\x00\xDE", 4)); // surrogate pair
    // encUTF7 is refused with std::invalid_argument instead of returning text.
    EXPECT_THROW(TdbcEncoding::dbcGetBytes("a", TdbcEncode::encUTF7), std::invalid_argument);
    EXPECT_EQ(TdbcEncoding::dbcGetEncoding(TdbcEncode::encUTF8), "UTF-8");

    EXPECT_EQ(dbStatementTerm(TDatabaseType::dbPostgreSQL), ";\r\n");
    // Sybase and SQL Server end a statement with a batch word on its own line, and the two differ
    // only in its case.
    EXPECT_EQ(dbStatementTerm(TDatabaseType::dbSybaseASE), "\r\ngo\r\n");
    EXPECT_EQ(dbStatementTerm(TDatabaseType::dbMSSQL), "\r\nGO\r\n");
}

TEST(MsgManager, CountsSummaryAndCopy) {
    TMsgManager m;
    EXPECT_EQ(m.ErrSummary(), "");
    EXPECT_FALSE(m.IsMsg());
    m.AddMsg("w", TMsgType::mt_Wrn);
    m.AddScriptMsg("a", "f.sql", 3, 4, TMsgType::mt_Err);
    m.AddMsg("i", TMsgType::mt_Inf);
    m.AddObjMsg("b", nullptr, 1, 2, TMsgType::mt_Err);
    // Only error texts go into the summary, in the order added and joined by CRLF. The warning and
    // the information message are left out.
    EXPECT_EQ(m.ErrSummary(), "a\r\nb");
    EXPECT_EQ(m.MsgCount(), 4);
    EXPECT_EQ(m.ErrCount(), 2);
    EXPECT_EQ(m.WrnCount(), 1);
    EXPECT_EQ(m.InfCount(), 1);
    EXPECT_TRUE(m.IsErr() && m.IsWrn() && m.IsInf());

    TMsgManager copy;
    copy.CopyFrom(nullptr);
    EXPECT_EQ(copy.MsgCount(), 0);
    copy.CopyFrom(&m);
    // CopyFrom appends instead of replacing, so copying the four messages twice leaves eight.
    copy.CopyFrom(&m);
    EXPECT_EQ(copy.MsgCount(), 8);
    EXPECT_EQ(copy.Messages()[1].FileName, "f.sql");
    // Index 1 is the script message, and its second position argument, 4, lands in PosY.
    EXPECT_EQ(copy.Messages()[1].PosY, 4);
    m.Clear();
    EXPECT_EQ(m.MsgCount(), 0);
    // Clearing the source after copying leaves the copy whole, and its summary repeats both
    // errors.
    EXPECT_EQ(copy.ErrSummary(), "a\r\nb\r\na\r\nb");
}

} // namespace
} // namespace qav::structure
