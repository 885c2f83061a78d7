// Reading a large text cell through the SQL wrapper (the news source's headline query) against
// the former reading in 512-byte steps, on the SQLite ODBC driver, whose every step pays for the
// whole value. Cells of 2, 5 and 20 MB (target: the 20 MB cell in well under a second).
// Prints both times and "ratio" (wrapper / former).
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_clock.h"
#include "platform/sql/ado_database.h"

namespace {

// Both sides of the comparison connect with the string built here, so the wrapper and the plain
// ODBC calls reach the same file through the same driver.
std::string Connection(const std::string& file) {
    return CADODatabase::ConnectionAttribute("DRIVER", QV_SQLITE_ODBC_DRIVER) +
           CADODatabase::ConnectionAttribute("DATABASE", file);
}

// A database file holding one row whose text cell is `megabytes` long.
std::string MakeDatabase(int megabytes) {
    char name[] = "/tmp/qvbench-sql-XXXXXX";
    // mkstemp replaces the X's in name, which is why name is a writable array. The call only
    // reserves a unique path: the descriptor is closed at once, and SQLite takes the empty file as
    // a new database.
    const int fd = ::mkstemp(name);
    ::close(fd);
    CADODatabase db;
    if (!db.Open(Connection(name))) {
        std::fprintf(stderr, "cannot open %s: %s\n", name, db.GetLastErrorString().c_str());
        std::abort();
    }
    CADORecordset create(&db);
    create.Open("create table NewsHeadLine0001 (SequenceNo int, Headline text)");
    CADORecordset insert(&db);
    // The text is bound as a parameter, so the statement itself stays short. The shift turns
    // megabytes into bytes: 2 gives 2,097,152.
    if (!insert.Open("insert into NewsHeadLine0001 values (1, ?)",
                     {CADOParameter::Text(std::string(size_t(megabytes) << 20, 'x'))})) {
        std::fprintf(stderr, "insert failed: %s\n", insert.GetLastErrorString().c_str());
        std::abort();
    }
    // The file outlives this function, and the caller has to unlink it.
    return name;
}

// The former reading: every cell in 512-byte SQLGetData steps.
size_t ReadInSmallSteps(const std::string& connection, const char* sql) {
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // ODBC wants the version set on the environment before a connection handle is allocated from
    // it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string text = connection;
    SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0, nullptr,
                     SQL_DRIVER_NOPROMPT);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS);
    size_t total = 0;
    while (SQL_SUCCEEDED(SQLFetch(st))) {
        char chunk[512];
        // Repeated SQLGetData calls on one column continue where the last one stopped, so this
        // loop walks through a single cell.
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN got = SQLGetData(st, 1, SQL_C_CHAR, chunk, sizeof chunk, &indicator);
            if (!SQL_SUCCEEDED(got) || indicator == SQL_NULL_DATA) {
                break;
            }
            // The indicator holds the bytes left before this call, or SQL_NO_TOTAL. A full chunk
            // carries 511 bytes because the terminator takes the last one. A cell of 2,097,152
            // bytes takes 4,104 full chunks and a last one of 8.
            total += indicator == SQL_NO_TOTAL || size_t(indicator) > sizeof chunk - 1 ? sizeof chunk - 1
                                                                                       : size_t(indicator);
            // A truncated chunk returns SQL_SUCCESS_WITH_INFO and the loop goes on; plain
            // SQL_SUCCESS means the rest of the cell fitted.
            if (got == SQL_SUCCESS) {
                break;
            }
        }
    }
    // Handles go in reverse order of allocation, and the connection must be disconnected before
    // its handle can be freed.
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return total;
}

void BM_LargeHeadlineCell(benchmark::State& state) {
    const int megabytes = static_cast<int>(state.range(0));
    const std::string file = MakeDatabase(megabytes);
    const std::string connection = Connection(file);
    const char* sql = "select Headline from NewsHeadLine0001";
    double wrapper_s = 0;
    double former_s = 0;
    for (auto _ : state) {
        // Each side pays for its own connection inside its interval. The wrapper's objects are
        // destroyed at the end of the loop body, after t2, so their cleanup falls in neither
        // interval, while the former reading's cleanup is counted.
        const double t0 = qvbench::ThreadSeconds();
        CADODatabase db;
        db.Open(connection);
        CADORecordset rs(&db);
        std::string cell;
        if (!rs.Open(sql) || !rs.GetFieldValue(0, cell) || cell.size() != size_t(megabytes) << 20) {
            state.SkipWithError("the wrapper did not read the whole cell");
            break;
        }
        const double t1 = qvbench::ThreadSeconds();
        const size_t former = ReadInSmallSteps(connection, sql);
        const double t2 = qvbench::ThreadSeconds();
        benchmark::DoNotOptimize(former);
        wrapper_s += t1 - t0;
        former_s += t2 - t1;
        // With UseManualTime the reported time is the wrapper's alone; the former reading shows up
        // only in the counters and the printed line.
        state.SetIterationTime(t1 - t0);
    }
    ::unlink(file.c_str());
    const double n = static_cast<double>(state.iterations());
    state.counters["former_ms"] = former_s / n * 1e3;
    state.counters["ratio"] = wrapper_s / former_s;
    std::printf("%d MB cell: wrapper %.1f ms, former 512-byte steps %.1f ms, ratio %.4f\n", megabytes,
                wrapper_s / n * 1e3, former_s / n * 1e3, wrapper_s / former_s);
}
BENCHMARK(BM_LargeHeadlineCell)->Arg(2)->Arg(5)->Arg(20)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
