// The DOS compilers' headers, each function against the behaviour their
// manuals give: the tables are C programs compiled as C against the headers
// (and one C++ unit for Borland C++'s spellings); each test runs one on a
// fresh machine and reports every failed case.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "harness.h"

std::string tvt_take_report();

extern "C" {
void dos_cases_regs(void);
void dos_cases_int86(void);
void dos_cases_int86x(void);
void dos_cases_far(void);
void dos_cases_ports(void);
void dos_cases_vectors(void);
void dos_cases_time(void);
void conio_cases_screen(void);
void conio_cases_keyboard(void);
void bios_cases(void);
void mem_cases_video(void);
void mem_cases_heap(void);
void mem_cases_strings(void);
void mem_cases_stdlib(void);
void stdio_cases(void);
void i86_cases(void);
void cxx_cases(void);
void clash_cases(void);
void files_cases(void);
}

namespace {

struct Table {
    const char* name;
    void (*run)(void);
};

const Table TABLES[] = {
    {"dos_regs", dos_cases_regs},       {"dos_int86", dos_cases_int86},
    {"dos_int86x", dos_cases_int86x},   {"dos_far", dos_cases_far},
    {"dos_ports", dos_cases_ports},     {"dos_vectors", dos_cases_vectors},
    {"dos_time", dos_cases_time},       {"conio_screen", conio_cases_screen},
    {"conio_keyboard", conio_cases_keyboard}, {"bios", bios_cases},
    {"mem_video", mem_cases_video},     {"mem_heap", mem_cases_heap},
    {"mem_strings", mem_cases_strings}, {"mem_stdlib", mem_cases_stdlib},
    {"stdio", stdio_cases},             {"i86", i86_cases},
    {"cxx", cxx_cases},                 {"clash", clash_cases},
    {"files", files_cases},
};

// The table by its name in test listings (not its bytes).
[[maybe_unused]] void PrintTo(const Table& table, std::ostream* os) { *os << table.name; }

class DosHeaders : public testing::TestWithParam<Table> {};

TEST_P(DosHeaders, EveryCaseOfTheTableHolds) {
    tvt_reset();
    tvt_failures();
    tvt_take_report();
    GetParam().run();
    const int failures = tvt_failures();
    EXPECT_EQ(failures, 0) << tvt_take_report();
}

std::string table_name(const testing::TestParamInfo<Table>& table) { return table.param.name; }

INSTANTIATE_TEST_SUITE_P(Tables, DosHeaders, testing::ValuesIn(TABLES), table_name);

} // namespace
