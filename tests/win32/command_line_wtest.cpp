/*
 * Checks how a raw Windows command line is split into UTF-8 arguments and how wide text is
 * converted. Each row of a table gives a line and the exact list expected from it, without the
 * program name.
 */
#include "command_line.h"

#include <gtest/gtest.h>

using velmora::win32::argumentsFromCommandLine;
using velmora::win32::utf8FromWide;

namespace {

struct CommandLineCase {
    const char* name;
    const wchar_t* commandLine;
    std::vector<std::string> arguments;
};

// Backslashes are special only before a quote: the three in e\\\"f give one backslash and a
// literal quote, and the four in g\\\\"h i" give two and open a quoted part. An argument with an
// unpaired surrogate becomes empty as a whole but keeps its place, so later arguments do not move
// up.
const CommandLineCase kCases[] = {
    {"none", L"Velmora.exe", {}},
    {"program name with a blank", LR"("C:\Program Files\Velmora\Velmora.exe" --flag)", {"--flag"}},
    {"quoted blank", LR"(Velmora.exe "a b" c)", {"a b", "c"}},
    {"empty quoted argument keeps its place", LR"(Velmora.exe "" x)", {"", "x"}},
    {"backslashes and quotes",
     LR"(Velmora.exe a\\b c\"d "e\\\"f" g\\\\"h i")",
     {R"(a\\b)", R"(c"d)", R"(e\"f)", R"(g\\h i)"}},
    {"Cyrillic as exact UTF-8",
     L"Velmora.exe \u041f\u0440\u0438\u0432\u0435\u0442",
     {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"}},
    {"surrogate pair", L"Velmora.exe \xd83d\xde00", {"\xf0\x9f\x98\x80"}},
    {"lone high surrogate", L"Velmora.exe a \xd800 b", {"a", "", "b"}},
    {"lone low surrogate inside a word", L"Velmora.exe x\xdc00y z", {"", "z"}},
    {"high surrogate at the end", L"Velmora.exe ok \xd83d", {"ok", ""}},
};

} // namespace

TEST(CommandLine, ArgumentsAfterTheProgramNameAsUtf8) {
    for (const CommandLineCase& c : kCases) {
        EXPECT_EQ(argumentsFromCommandLine(c.commandLine), c.arguments) << c.name;
    }
}

TEST(CommandLine, NoTextIsEmpty) {
    EXPECT_EQ(utf8FromWide(nullptr), "");
    EXPECT_EQ(utf8FromWide(L""), "");
    EXPECT_EQ(utf8FromWide(L"a\u00e9"), "a\xc3\xa9");
}
